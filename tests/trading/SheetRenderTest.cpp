// Renders the three order sheets, light and dark at twice the pixel density,
// and writes them to $VELMO_PNG_DIR when it is set for a person to look at;
// otherwise only checks that every look paints and lays out within the sheet.
#include "TicketTestSupport.h"
#include "support/ModelState.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLModal.h"
#include "design/VLSlider.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderEditors.h"
#include "trading/InstrumentChooser.h"
#include "trading/OrderTicket.h"
#include "design/VLSearchField.h"
#include "trading/detail/SheetControls.h"
#include "support/Pictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QPainter>
#include <QVBoxLayout>

using namespace velmo;

namespace {

// The window behind a presented sheet.
class Backdrop : public QWidget {
public:
    Backdrop(const VLDesign::Palette& palette, QWidget* sheet)
    {
        VLDesign::Env::palette.set(this, palette);
        VLDesign::Env::snapshotMode.set(this, true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(sheet);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).windowBackground());
    }
};

QImage sheetRender(QWidget& widget)
{
    widget.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    widget.resize(widget.sizeHint());
    QCoreApplication::processEvents();
    return velmo::test::renderPicture(widget, Qt::transparent);
}

const std::pair<const char*, VLDesign::Palette> kSheetSchemes[] = {{"light", VLDesign::Theme::light()},
                                                                   {"dark", VLDesign::Theme::dark()}};

class SheetRender : public velmo::test::TicketTest {};

} // namespace

TEST_F(SheetRender, OrderTicketLooks)
{
    struct Look {
        const char* name;
        const char* symbol;
        std::optional<double> price;
        std::function<void(OrderTicketModel&)> edit;
    };
    const Look looks[] = {
        {"market", "EURUSD", std::nullopt, [](OrderTicketModel& t) { t.setSlText("1.0790"); }},
        {"pending-ladder", "EURUSD", 1.0900,
         [](OrderTicketModel& t) {
             t.typeVolume("1");
             t.ladder().enable(1, "1.0950");
             t.setCommentText("Breakout retest");
             t.setProblem(QStringLiteral("Take profit 2 must be further from the entry than take profit 1."));
         }},
        {"closed", "XAUUSD", std::nullopt, [](OrderTicketModel& t) { t.setProblem(QStringLiteral("hidden")); }},
    };
    for (const auto& [scheme, palette] : kSheetSchemes) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + " " + scheme);
            auto* ticket = new OrderTicket(*model, look.symbol, look.price);
            look.edit(ticket->state());
            Backdrop backdrop(palette, ticket);
            const QImage image = sheetRender(backdrop);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(ticket->modal()->width(), 440);
            EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("ticket-%1-%2.png").arg(look.name, scheme)));
        }
    }
}

// The instrument chooser opened from the keyboard: the keys in its search
// field, a row lit under them.
TEST_F(SheetRender, ChooserByKeysLooks)
{
    for (const auto& [scheme, palette] : kSheetSchemes) {
        SCOPED_TRACE(scheme);
        auto* ticket = new OrderTicket(*model, "EURUSD", std::nullopt);
        Backdrop backdrop(palette, ticket);
        sheetRender(backdrop);
        ticket->openChooser();
        InstrumentChooser* chooser = ticket->chooser();
        ASSERT_TRUE(chooser);
        QTest::keyClick(chooser->searchField()->entry(), Qt::Key_Down);
        QCoreApplication::processEvents();
        const QImage image = velmo::test::renderPicture(backdrop, Qt::transparent);
        EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("ticket-chooser-keys-%1.png").arg(scheme)));
    }
}

TEST_F(SheetRender, EditorLooks)
{
    nlohmann::json s = velmo::test::ticketStateJson();
    nlohmann::json position = velmo::test::positionJson(31, 48.2);
    position["volume"] = 0.5;
    position["sl"] = 1.0790;
    position["tps"] = nlohmann::json::array({{{"price", 1.0900}, {"volume", 0.2}}, {{"price", 1.0950}, {"volume", 0.3}}});
    position["tp"] = 1.09;
    position["trailDistance"] = 150;
    position["comment"] = "Swing long";
    nlohmann::json closedPosition = velmo::test::positionJson(32, -12.4, "XAUUSD");
    closedPosition["side"] = "sell";
    nlohmann::json order = velmo::test::pendingJson(41);
    order["sl"] = 1.04;
    order["kind"] = "stop";
    s["positions"] = nlohmann::json::array({position, closedPosition});
    s["pending"] = nlohmann::json::array({order});
    velmo::test::install(*model, velmo::test::state(s));

    for (const auto& [scheme, palette] : kSheetSchemes) {
        SCOPED_TRACE(scheme);
        {
            auto* sheet = new ModifySheet(*model, model->positions()[0]);
            sheet->state().setPartial(0.2);
            Backdrop backdrop(palette, sheet);
            const QImage image = sheetRender(backdrop);
            EXPECT_EQ(sheet->modal()->width(), 440);
            EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("modify-%1.png").arg(scheme)));
            // The partial-close card lies below the body's 560 pt: drawn on its own.
            QWidget* partial = sheet->slider()->parentWidget();
            const QImage card = velmo::test::renderPicture(*partial, palette.sheetFill(), {}, QWidget::DrawChildren);
            EXPECT_TRUE(velmo::test::savePicture(card, QStringLiteral("modify-partial-%1.png").arg(scheme)));
        }
        {
            auto* sheet = new ModifySheet(*model, model->positions()[1]);
            Backdrop backdrop(palette, sheet);
            EXPECT_TRUE(
                velmo::test::savePicture(sheetRender(backdrop), QStringLiteral("modify-closed-%1.png").arg(scheme)));
        }
        {
            auto* sheet = new ModifyOrderSheet(*model, model->pending()[0]);
            sheet->state().setProblem(QStringLiteral("Order not found."));
            Backdrop backdrop(palette, sheet);
            const QImage image = sheetRender(backdrop);
            EXPECT_EQ(sheet->modal()->width(), 440);
            EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("edit-order-%1.png").arg(scheme)));
        }
    }
}
