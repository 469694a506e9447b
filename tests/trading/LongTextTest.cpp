// Text from outside (an instrument's name and description, a comment) of any
// length stays in its box: the sheet keeps its width and every control of it
// stays in view, the text elided with the whole of it in a plain tooltip.
#include "TicketTestSupport.h"

#include "design/EnvironmentValues.h"
#include "design/OneLineLabel.h"
#include "design/Theme.h"
#include "design/VLModal.h"
#include "design/VLScrim.h"
#include "support/ControlsInside.h"
#include "support/LongText.h"
#include "support/Pictures.h"
#include "trading/AlertSheets.h"
#include "trading/DealDetailSheet.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderTicket.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

using namespace velmo;
using nlohmann::json;

namespace {

// kLong is a sentence with spaces to break at; kWord below has none, so each sheet meets a text it
// can break and one it cannot.
const std::string kLong = velmo::test::longText("Spot Gold against the US Dollar, quoted per troy ounce, cash settled, rolled daily ");

// A 10,000-character word: nothing to break it at either.
const std::string kWord(10000, 'W');

// The fixture comes from TicketTest, which supplies the simulated platform sim and the model.
class LongText : public velmo::test::TicketTest {
protected:
    // The account with one instrument whose every text is long, and a
    // position and an order on it with long comments.
    void holdLongTexts(const std::string& name, const std::string& comment)
    {
        // Starts from the ticket tests' account state; holdLongTexts is called once per text and
        // replaces the whole state each time.
        json s = velmo::test::ticketStateJson();
        json gold = velmo::test::instrumentJson("XAUUSD", 2, 0.01, 50, 0.01, true);
        gold["name"] = name;
        s["symbols"][2] = gold; // in place of the closed XAUUSD
        // An observed quote gives the open XAUUSD prices to show.
        s["quotes"]["XAUUSD"] = {{"bid", 2300.1}, {"ask", 2300.5}, {"observed", true}};
        // Position 31 and order 41 are moved onto XAUUSD, so the editors, opened on the first
        // position and first pending order, show the long name and comment together.
        json position = velmo::test::positionJson(31, 48.2);
        position["symbol"] = "XAUUSD";
        position["comment"] = comment;
        json order = velmo::test::pendingJson(41);
        order["symbol"] = "XAUUSD";
        order["comment"] = comment;
        s["positions"] = json::array({position});
        s["pending"] = json::array({order});
        json alert = velmo::test::alertJson(7, comment);
        alert["symbol"] = "XAUUSD";
        s["alerts"] = json::array({alert});
        // The state goes to the simulated platform and into the model alike, so what the sheets
        // read matches what the platform holds.
        sim.setAccountState(s);
        velmo::test::install(*model, velmo::test::state(s));
    }
};

// Every visible control of the sheet's card lies inside the card, and the
// card inside the window.
void expectControlsInside(QWidget& window, VLDesign::VLModal& modal)
{
    // The card's rectangle in window coordinates: its top-left mapped from the modal, its size the
    // modal's own.
    const QRect card(modal.mapTo(&window, QPoint(0, 0)), modal.size());
    EXPECT_TRUE(window.rect().contains(card)) << "the sheet kept its width";
    const velmo::test::ControlsInBox shown = velmo::test::controlsInBox(modal, window);
    EXPECT_TRUE(shown.outside.isEmpty()) << shown.outside.join(", ").toStdString();
    // A nonzero count of checked controls keeps an empty outside list from passing when nothing
    // was looked at.
    EXPECT_GT(shown.checked, 0);
}

TEST_F(LongText, OrderSheetsKeepTheirControlsInView)
{
    for (const std::string& text : {kLong, kWord}) {
        SCOPED_TRACE(text == kWord ? "one long word" : "a long sentence");
        holdLongTexts(text, text);
        const struct {
            const char* name;
            std::function<VLDesign::VLModal*(QWidget&)> present;
        } sheets[] = {
            {"order ticket",
             [&](QWidget& window) {
                 // Each entry builds its sheet with new, presents it over the window through
                 // VLScrim and returns the VLModal card to measure: the ticket and editors hand
                 // theirs out through modal(), the other sheets are cast to it.
                 auto* ticket = new OrderTicket(*model, "XAUUSD", std::nullopt);
                 VLDesign::VLScrim::present(&window, ticket);
                 return ticket->modal();
             }},
            {"position editor",
             [&](QWidget& window) {
                 auto* sheet = new ModifySheet(*model, model->positions().front());
                 VLDesign::VLScrim::present(&window, sheet);
                 return sheet->modal();
             }},
            {"pending-order editor",
             [&](QWidget& window) {
                 auto* sheet = new ModifyOrderSheet(*model, model->pending().front());
                 VLDesign::VLScrim::present(&window, sheet);
                 return sheet->modal();
             }},
            {"deal sheet",
             [&](QWidget& window) {
                 Deal deal = velmo::test::closedDeal();
                 // A deal is not read from the account, so its symbol and comment are given the
                 // long text directly.
                 deal.symbol = QString::fromStdString(text);
                 deal.comment = QString::fromStdString(text);
                 auto* sheet = new DealDetailSheet(*model, deal, [] {});
                 VLDesign::VLScrim::present(&window, sheet);
                 return static_cast<VLDesign::VLModal*>(sheet);
             }},
            {"price alert sheet",
             [&](QWidget& window) {
                 // The alert sheet takes the long text as its symbol.
                 auto* sheet = new PriceAlertSheet(*model, QString::fromStdString(text), 2300, std::nullopt, [] {});
                 VLDesign::VLScrim::present(&window, sheet);
                 return static_cast<VLDesign::VLModal*>(sheet);
             }},
            {"alert list",
             [&](QWidget& window) {
                 auto* sheet = new AlertsListSheet(*model, "XAUUSD", [] {}, [] {});
                 VLDesign::VLScrim::present(&window, sheet);
                 return static_cast<VLDesign::VLModal*>(sheet);
             }},
        };
        for (const auto& sheet : sheets) {
            SCOPED_TRACE(sheet.name);
            // A fresh window per sheet, so no earlier sheet stays in it.
            QWidget window;
            window.resize(1460, 920);
            VLDesign::VLModal* modal = sheet.present(window);
            window.show();
            // The window is exposed and pending events processed before measuring, so layout has
            // run.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QApplication::processEvents();
            expectControlsInside(window, *modal);
            // Pictures are saved only when asked for and only for the sentence, once in the light
            // and once in the dark theme, named by the sheet with its spaces turned to dashes.
            if (velmo::test::picturesWanted() && text == kLong) {
                for (const bool dark : {false, true}) {
                    VLDesign::Env::palette.set(&window, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
                    QApplication::processEvents();
                    velmo::test::savePicture(velmo::test::renderPicture(window, Qt::transparent),
                                             QStringLiteral("long-text-%1-%2.png")
                                                 .arg(QString::fromLatin1(sheet.name).replace(' ', '-'),
                                                      dark ? "dark" : "light"));
                }
            }
        }
    }
}

} // namespace
