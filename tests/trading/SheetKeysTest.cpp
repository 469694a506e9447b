// The trading sheets by keys alone, presented over a window as the terminal
// presents them: Tab and Shift+Tab go round each sheet's shown controls in
// reading order and stay in it, every stop is named and shows where the keys
// are, and neither the card nor its frame is ever a stop.
#include "QtPrinters.h"
#include "TicketTestSupport.h"
#include "design/FocusRing.h"
#include "design/VLScrim.h"
#include "design/VLModal.h"
#include "design/VLScroll.h"
#include "design/detail/SheetParts.h"
#include "trading/AlertSheets.h"
#include "trading/DealDetailSheet.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderEditors.h"
#include "trading/OrderTicket.h"
#include "trading/TicketTextField.h"
#include "trading/TpLadder.h"
#include "design/VLButton.h"
#include "design/VLSlider.h"
#include "design/VLSwitch.h"
#include "design/WebSegmented.h"
#include "trading/detail/SheetControls.h"
#include "support/RingShows.h"
#include "support/TabWalk.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <functional>

using namespace velmo;

namespace {

class SheetKeys : public velmo::test::TicketTest {};

QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(none)");
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->accessibleName();
}

// Where `stop` would stand in `card` were its body laid out whole, unscrolled.
QPoint whereInSheet(QWidget* stop, QWidget* card)
{
    auto* area = card->findChild<QScrollArea*>();
    if (!area || !area->widget())
        return stop->mapTo(card, QPoint(0, 0));
    const QPoint areaAt = area->mapTo(card, QPoint(0, 0));
    if (area->isAncestorOf(stop))
        return stop->mapTo(area->widget(), QPoint(0, 0)) + areaAt;
    const QPoint at = stop->mapTo(card, QPoint(0, 0));
    const int below = std::max(0, area->widget()->height() - area->viewport()->height());
    return at.y() >= areaAt.y() + area->height() ? at + QPoint(0, below) : at;
}

// Controls that show the keys themselves: a caret, the slider's ringed knob.
bool showsItsOwnFocus(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
           || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const VLDesign::VLSlider*>(w);
}

// The ring shows around `stop`, which has the keys, whole unless the edge
// of a scroll cuts it as it cuts what it scrolls.
void expectRing(QWidget* stop)
{
    if (showsItsOwnFocus(stop))
        return;
    EXPECT_EQ(VLDesign::FocusRing::ringed(), stop) << "the ring shows where the keys are";
    EXPECT_EQ(velmo::test::hiddenRingSides(stop).join(", ").toStdString(), "") << "the ring is hidden there";
}

// From where present() leaves the keys, Tab (or Shift+Tab) until the focus
// comes round to the first stop again: the stops on the way, each in sight
// and ringed when the keys reach it.
QList<QWidget*> tabRound(QWidget* card, bool forward)
{
    const velmo::test::TabWalk walk = velmo::test::walkTabs(card, !forward, 80, [](QWidget* now) {
        if (now && !now->visibleRegion().boundingRect().contains(now->rect().center()))
            ADD_FAILURE() << describe(now).toStdString() << " is out of sight with the keys on it";
        if (now) {
            SCOPED_TRACE(describe(now).toStdString());
            expectRing(now);
        }
    });
    EXPECT_TRUE(walk.cameRound) << "the focus never came round";
    QList<QWidget*> stops;
    for (const QPointer<QWidget>& stop : walk.stops)
        stops.append(stop);
    return stops;
}

} // namespace

TEST_F(SheetKeys, TabGoesRoundEachSheetsShownControlsInReadingOrder)
{
    holdOneOfEach();
    const Deal deal = velmo::test::closedDeal();

    TerminalModel& m = *model;
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        // Controls the walk must reach (besides the close button).
        std::function<QList<QWidget*>(QWidget*)> musts;
    } sheets[] = {
        {"ticket", [&] { return new OrderTicket(m, "EURUSD", std::nullopt); },
         [](QWidget* w) {
             auto* t = static_cast<OrderTicket*>(w);
             return QList<QWidget*>{t->sellButton(), t->buyButton(), t->volumeEntry(), t->pendingSwitch(),
                                    t->sendButton()};
         }},
        {"ticket, pending with a ladder",
         [&] {
             auto* t = new OrderTicket(m, "EURUSD", 1.09);
             t->state().setPending(true);
             t->state().ladder().enable(1, "1.0950");
             return t;
         },
         [](QWidget* w) {
             auto* t = static_cast<OrderTicket*>(w);
             return QList<QWidget*>{t->kindSegments(), t->priceField()->entry(), t->sendButton()};
         }},
        {"position editor", [&] { return new ModifySheet(m, m.positions().front()); },
         [](QWidget* w) {
             auto* e = static_cast<ModifySheet*>(w);
             return QList<QWidget*>{e->slField()->entry(), e->slider(), e->saveButton()};
         }},
        {"pending-order editor", [&] { return new ModifyOrderSheet(m, m.pending().front()); },
         [](QWidget* w) {
             auto* e = static_cast<ModifyOrderSheet*>(w);
             return QList<QWidget*>{e->priceField()->entry(), e->cancelButton(), e->saveButton()};
         }},
        {"deal", [&] { return new DealDetailSheet(m, deal, [] {}); }, [](QWidget*) { return QList<QWidget*>(); }},
        {"price alert", [&] { return new PriceAlertSheet(m, "EURUSD", 1.085, std::nullopt, [] {}); },
         [](QWidget* w) {
             auto* a = static_cast<PriceAlertSheet*>(w);
             return QList<QWidget*>{a->direction(), a->saveButton(), a->cancelButton()};
         }},
        {"alert list", [&] { return new AlertsListSheet(m, "EURUSD", [] {}, [] {}); },
         [](QWidget* w) {
             auto* list = static_cast<AlertsListSheet*>(w);
             return QList<QWidget*>{list->rows()->trashKey(0), list->rows()->trashKey(1), list->newButton()};
         }},
    };

    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        QWidget window;
        window.resize(900, 1000);
        auto* underneath = new QLineEdit(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        underneath->setFocus();
        if (QApplication::focusWidget() != underneath)
            GTEST_SKIP() << "no keyboard focus on this platform";
        QWidget* card = sheet.make();
        VLDesign::VLScrim::present(&window, card);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();

        const QList<QWidget*> forward = tabRound(card, true);
        ASSERT_FALSE(forward.isEmpty());
        QStringList order;
        for (QWidget* stop : forward)
            order.append(describe(stop));
        SCOPED_TRACE(order.join(QStringLiteral(" | ")).toStdString());
        QPoint last(-1, -1);
        for (QWidget* stop : forward) {
            SCOPED_TRACE(describe(stop).toStdString());
            ASSERT_TRUE(stop);
            EXPECT_TRUE(card->isAncestorOf(stop)) << "the keys stay in the sheet";
            EXPECT_FALSE(qobject_cast<VLDesign::detail::Card*>(stop)) << "the frame is no stop";
            EXPECT_TRUE(stop->isVisible() && !stop->size().isEmpty()) << "every stop is shown";
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(stop);
            ASSERT_TRUE(read);
            EXPECT_FALSE(read->text(QAccessible::Name).trimmed().isEmpty()) << "every stop is named";
            if (qobject_cast<QScrollArea*>(stop))
                continue; // the body itself, holding the stops that follow
            // Reading order: down the sheet, and along a row from left to right.
            const QRect at(whereInSheet(stop, card), stop->size());
            const QPoint middle = at.center();
            if (last.y() >= 0 && stop != forward.front()) {
                EXPECT_TRUE(middle.y() > last.y() + 2 || (std::abs(middle.y() - last.y()) <= 2 && middle.x() > last.x()))
                    << "after the stop at " << last.x() << "," << last.y() << " comes one at " << middle.x() << ","
                    << middle.y();
            }
            last = middle;
        }
        for (QWidget* must : sheet.musts(card))
            EXPECT_TRUE(forward.contains(must)) << describe(must).toStdString() << " is reachable";

        QList<QWidget*> backward = tabRound(card, false);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, forward) << "Shift+Tab goes the same round backwards";

        VLDesign::VLScrim::dismiss(card);
        EXPECT_EQ(QApplication::focusWidget(), underneath) << "the keys go back where they were";
    }
}

// An alert deleted by keys alone: Tab to its trash, Space; the keys stay on
// the list, on the trash of the row that takes its place.
TEST_F(SheetKeys, AnAlertIsDeletedByKeys)
{
    holdOneOfEach();
    QWidget window;
    window.resize(900, 1000);
    window.show();
    QApplication::setActiveWindow(&window);
    auto* sheet = new AlertsListSheet(*model, "EURUSD", [] {}, [] {});
    VLDesign::VLScrim::present(&window, sheet);
    if (!sheet->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != sheet)
        GTEST_SKIP() << "no keyboard focus on this platform";
    QAbstractButton* first = sheet->rows()->trashKey(0);
    ASSERT_TRUE(first);
    for (int i = 0; i < 10 && QApplication::focusWidget() != first; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(first->accessibleName(), "Delete EURUSD rises above 1.10000");
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(sheet->deletingID(), std::optional<std::int64_t>(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->deletingID() && sheet->items().size() == 1; }, 30000));
    EXPECT_EQ(QApplication::focusWidget(), sheet->rows()->trashKey(0));
    EXPECT_EQ(VLDesign::FocusRing::ringed(), sheet->rows()->trashKey(0));
}
