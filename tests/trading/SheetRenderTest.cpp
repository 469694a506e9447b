// Renders the three order sheets, light and dark at twice the pixel density,
// and writes them to $VELMO_PNG_DIR when it is set for a person to look at;
// otherwise only checks that every look paints and lays out within the sheet.
#include "TicketTestSupport.h"
#include "support/ModelState.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLModal.h"
#include "design/VLSlider.h"
#include "trading/AlertSheets.h"
#include "trading/DealDetailSheet.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderEditors.h"
#include "trading/InstrumentChooser.h"
#include "trading/OrderTicket.h"
#include "design/VLSearchField.h"
#include "trading/detail/SheetControls.h"
#include "support/Pictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

using namespace velmo;

namespace {

// The window behind a presented sheet.
class Backdrop : public QWidget {
public:
    // Sets the palette and snapshot mode on the backdrop before the sheet is added. The layout
    // reparents the sheet to the backdrop, so a sheet made with new is deleted when the backdrop
    // goes out of scope. The 24 pt margins leave a band of window background around the sheet in
    // every picture.
    Backdrop(const VLDesign::Palette& palette, QWidget* sheet)
    {
        VLDesign::Env::palette.set(this, palette);
        VLDesign::Env::snapshotMode.set(this, true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(sheet);
    }

protected:
    // Fills the whole widget with the window background of the palette stored on it, so the
    // picture has an opaque window behind the sheet even though the render starts from a
    // transparent image.
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).windowBackground());
    }
};

// Shows the widget, then runs the event loop three times so that events posted while one round is
// handled get their own round. It then resizes the widget to its size hint and runs one more
// round, so the layout settles at that size before the widget is drawn onto a transparent image.
QImage sheetRender(QWidget& widget)
{
    widget.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    widget.resize(widget.sizeHint());
    QCoreApplication::processEvents();
    return velmo::test::renderPicture(widget, Qt::transparent);
}

// Every test below loops over both entries: the name goes into the trace and the file name, and
// the palette goes to the backdrop.
const std::pair<const char*, VLDesign::Palette> kSheetSchemes[] = {{"light", VLDesign::Theme::light()},
                                                                   {"dark", VLDesign::Theme::dark()}};

// The fixture supplies the model that every sheet here is built over.
class SheetRender : public velmo::test::TicketTest {};

} // namespace

TEST_F(SheetRender, OrderTicketLooks)
{
    // The symbol and optional price go to the ticket's constructor. The edit runs on the ticket's
    // state before the first show, so the first layout already holds the edited state.
    struct Look {
        const char* name;
        const char* symbol;
        std::optional<double> price;
        std::function<void(OrderTicketModel&)> edit;
    };
    // The three looks are a market ticket with a stop loss typed; a pending ticket at 1.0900 with
    // the second ladder step enabled, a comment and a problem message; and an XAUUSD ticket whose
    // problem text is "hidden".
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
    // Two schemes times three looks makes six pictures, each from a freshly built ticket and
    // backdrop.
    for (const auto& [scheme, palette] : kSheetSchemes) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + " " + scheme);
            // The backdrop built two lines below takes ownership of the ticket through its layout
            // and deletes it at the end of the iteration.
            auto* ticket = new OrderTicket(*model, look.symbol, look.price);
            look.edit(ticket->state());
            Backdrop backdrop(palette, ticket);
            const QImage image = sheetRender(backdrop);
            ASSERT_FALSE(image.isNull());
            // The modal keeps a width of 440 whatever the look and scheme.
            EXPECT_EQ(ticket->modal()->width(), 440);
            // The name joins look and scheme, so the pending look in dark becomes
            // ticket-pending-ladder-dark.png.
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
        // The first render shows the ticket and lays it out before the chooser is opened; its
        // image is not used.
        sheetRender(backdrop);
        ticket->openChooser();
        InstrumentChooser* chooser = ticket->chooser();
        ASSERT_TRUE(chooser);
        // A Down key in the search field's entry lights a row, and this test captures that row.
        QTest::keyClick(chooser->searchField()->entry(), Qt::Key_Down);
        // One round of events lets the lit row repaint before the capture.
        QCoreApplication::processEvents();
        // The backdrop is drawn at the size the first render gave it, without another resize, so
        // the chooser is captured inside the same frame.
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
    // The two take-profit steps carry volumes 0.2 and 0.3, which add up to the position's volume
    // of 0.5.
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
    // After the install, positions()[0] is the long position 31, positions()[1] is the XAUUSD sell
    // 32, and pending()[0] is the stop order 41, in the order the arrays were written.
    velmo::test::install(*model, velmo::test::state(s));

    for (const auto& [scheme, palette] : kSheetSchemes) {
        SCOPED_TRACE(scheme);
        {
            auto* sheet = new ModifySheet(*model, model->positions()[0]);
            // Sets a partial close of 0.2 of the 0.5 volume, so the partial-close card shows a
            // value.
            sheet->state().setPartial(0.2);
            Backdrop backdrop(palette, sheet);
            const QImage image = sheetRender(backdrop);
            EXPECT_EQ(sheet->modal()->width(), 440);
            EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("modify-%1.png").arg(scheme)));
            // The partial-close card lies below the body's 560 pt: drawn on its own.
            QWidget* partial = sheet->slider()->parentWidget();
            // The card is drawn without the backdrop, so it is filled with the sheet's own fill
            // colour, and DrawChildren draws its children without a window background.
            const QImage card = velmo::test::renderPicture(*partial, palette.sheetFill(), {}, QWidget::DrawChildren);
            EXPECT_TRUE(velmo::test::savePicture(card, QStringLiteral("modify-partial-%1.png").arg(scheme)));
        }
        {
            // The second position is drawn once with no state changed.
            auto* sheet = new ModifySheet(*model, model->positions()[1]);
            Backdrop backdrop(palette, sheet);
            EXPECT_TRUE(
                velmo::test::savePicture(sheetRender(backdrop), QStringLiteral("modify-closed-%1.png").arg(scheme)));
        }
        {
            auto* sheet = new ModifyOrderSheet(*model, model->pending()[0]);
            // A problem message is set so the order editor is drawn with its message showing.
            sheet->state().setProblem(QStringLiteral("Order not found."));
            Backdrop backdrop(palette, sheet);
            const QImage image = sheetRender(backdrop);
            EXPECT_EQ(sheet->modal()->width(), 440);
            EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("edit-order-%1.png").arg(scheme)));
        }
    }
}

// Every trading sheet in its frame, light and dark at scale 1 and 2, written
// for a person to look at; and the frame's edges as a designer measures them:
// the title row 18 pt in from either side and 16 pt down, every body block
// and footer control 18 pt in, the footer's controls 18 pt above the bottom.
TEST_F(SheetRender, EveryTradingSheetKeepsTheFramesEdgesAtBothScales)
{
    // holdOneOfEach supplies at least the position and the pending order that the modify and
    // edit-order factories read with front().
    holdOneOfEach();
    const Deal deal = velmo::test::closedDeal();

    TerminalModel& m = *model;
    // Each factory captures m and deal by reference. Both outlive the loops, and each call builds
    // a new sheet for one scheme.
    const struct {
        const char* name;
        std::function<QWidget*()> make;
    } sheets[] = {
        {"ticket", [&] { return new OrderTicket(m, "EURUSD", std::nullopt); }},
        {"modify", [&] { return new ModifySheet(m, m.positions().front()); }},
        {"edit-order", [&] { return new ModifyOrderSheet(m, m.pending().front()); }},
        {"deal", [&] { return new DealDetailSheet(m, deal, [] {}); }},
        {"price-alert", [&] { return new PriceAlertSheet(m, "EURUSD", 1.09, std::nullopt, [] {}); }},
        {"alert-list", [&] { return new AlertsListSheet(m, "EURUSD", [] {}, [] {}); }},
    };
    // Six sheets times two schemes times two scales gives 24 pictures, and the frame edges are
    // checked once per sheet and scheme.
    for (const auto& sheet : sheets) {
        for (const auto& [scheme, palette] : kSheetSchemes) {
            SCOPED_TRACE(std::string(sheet.name) + " " + scheme);
            QWidget* card = sheet.make();
            Backdrop backdrop(palette, card);
            sheetRender(backdrop);
            // A sheet may be the modal itself or may hold one among its descendants; either way
            // the edges are measured on that modal.
            auto* modal = qobject_cast<VLDesign::VLModal*>(card);
            if (!modal)
                modal = card->findChild<VLDesign::VLModal*>();
            ASSERT_TRUE(modal);
            for (const qreal scale : {1.0, 2.0}) {
                const QImage image =
                    velmo::test::renderPicture(backdrop, Qt::transparent, {}, QWidget::DrawChildren, scale);
                EXPECT_TRUE(velmo::test::savePicture(
                    image, QStringLiteral("sheet-%1-%2@%3x.png").arg(sheet.name, scheme).arg(int(scale))));
            }

            const int width = modal->width();
            // Maps a widget's top-left corner into modal coordinates and keeps its size, so nested
            // widgets are measured against the modal's own frame.
            const auto edges = [&](const QWidget* w) {
                return QRect(w->mapTo(modal, QPoint(0, 0)), w->size());
            };
            const QRect close = edges(modal->closeButton());
            // QRect::right() is left plus width minus one, hence the +1. On a 440 wide modal, the
            // close button must end at x 422, which is 18 pt from the edge.
            EXPECT_EQ(close.right() + 1, width - 18) << "the close button";
            EXPECT_EQ(close.top(), 16) << "the close button";
            // Only direct children of the body are looked at, and the layout test below drops any
            // child that is not one of the body layout's own items.
            for (QObject* child : modal->body()->children()) {
                auto* block = qobject_cast<QWidget*>(child);
                // Only the body's own blocks: a field's glow hangs around it.
                if (!block || block->isHidden() || modal->body()->layout()->indexOf(block) < 0)
                    continue;
                SCOPED_TRACE(block->metaObject()->className());
                EXPECT_EQ(edges(block).left(), 18) << "a body block stands 18 pt in";
                EXPECT_LE(edges(block).right() + 1, width - 18) << "and ends 18 pt in at the most";
            }
            // A wrapped text is as tall as its lines at its width: no blank line under it.
            for (QLabel* text : modal->body()->findChildren<QLabel*>()) {
                if (!text->wordWrap() || !text->isVisibleTo(modal) || text->text().isEmpty())
                    continue;
                SCOPED_TRACE(text->text().toStdString());
                // A wrapped label's height must equal the height it needs at its current width, so
                // a label left taller than its text fails here.
                EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
            }
            // A modal without a footer row skips the footer checks.
            if (QWidget* footer = modal->footerRow()) {
                // Left starts at the full width and right at zero, so the min and max below narrow
                // them to the extent of the visible controls.
                int left = width, right = 0;
                for (QObject* child : footer->children()) {
                    auto* control = qobject_cast<QWidget*>(child);
                    if (!control || control->isHidden())
                        continue;
                    SCOPED_TRACE(control->metaObject()->className());
                    left = std::min(left, edges(control).left());
                    right = std::max(right, edges(control).right() + 1);
                    // bottom() is inclusive, hence the +1: each visible control's lower edge must
                    // sit exactly 18 pt above the modal's height.
                    EXPECT_EQ(edges(control).bottom() + 1, modal->height() - 18) << "footer controls end 18 pt up";
                }
                // Controls may start further in than 18 pt on the left, but the rightmost one must
                // end exactly 18 pt from the right edge.
                EXPECT_GE(left, 18);
                EXPECT_EQ(right, width - 18) << "the footer ends 18 pt in";
            }
        }
    }
}
