// The sheets as a trader uses them: clicks and typing reach the state, the
// state reaches the controls, and a sheet closed mid-request goes cleanly.
#include "QtPrinters.h"
#include "support/ModelState.h"
#include "TicketTestSupport.h"
#include "design/VLButton.h"
#include "design/VLScrim.h"
#include "design/FocusRing.h"
#include "design/VLSearchField.h"
#include "trading/InstrumentList.h"
#include "design/EnvironmentValues.h"
#include "design/VLSwitch.h"
#include "trading/InstrumentChooser.h"
#include "design/VLSlider.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderEditors.h"
#include "trading/OrderTicket.h"
#include "trading/TicketBlocks.h"
#include "trading/TicketCommentField.h"
#include "trading/TicketTextField.h"
#include "trading/TpLadderCard.h"
#include "trading/detail/SheetControls.h"

#include "design/Theme.h"
#include "design/VLModal.h"
#include "design/VLScroll.h"
#include "support/InputMethod.h"
#include "support/Pictures.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace velmo;

namespace {

// Adds nothing to TicketTest; it groups the widget-level sheet tests.
class OrderSheets : public velmo::test::TicketTest {};

// A new EURUSD ticket presented in `window` at `size`, as the terminal presents it.
OrderTicket* presentTicket(TerminalModel& model, QWidget& window, QSize size)
{
    // The window is sized before the scrim presents the ticket, so the layout starts at the tested
    // size.
    window.resize(size);
    auto* ticket = new OrderTicket(model, "EURUSD", std::nullopt);
    VLDesign::VLScrim::present(&window, ticket);
    window.show();
    return ticket;
}

void typeInto(QLineEdit* entry, const QString& text)
{
    // Focus and select-all first, so the typed keys replace the field's text instead of being
    // added to it.
    entry->setFocus();
    entry->selectAll();
    QTest::keyClicks(entry, text);
}

} // namespace

TEST_F(OrderSheets, TicketControlsDriveTheOrder)
{
    QWidget window;
    window.resize(700, 900);
    // Here the ticket is a plain child of the window, not presented through the scrim.
    auto* ticket = new OrderTicket(*model, "EURUSD", std::nullopt, &window);
    window.show();
    OrderTicketModel& s = ticket->state();

    QTest::mouseClick(ticket->sellButton(), Qt::LeftButton);
    EXPECT_EQ(s.side(), "sell");
    EXPECT_TRUE(ticket->sellButton()->selected());
    // Choosing sell moves the selection to the sell button, which shows the quote "1.08500", and
    // the send title follows the side and the default 0.1 volume.
    EXPECT_EQ(ticket->sellButton()->price(), "1.08500");
    EXPECT_EQ(ticket->sendButton()->title(), "Sell 0.1 EURUSD");

    // A comma typed as the decimal separator is rewritten to a dot in the field, and the model's
    // volume becomes 1.5.
    typeInto(ticket->volumeEntry(), "1,5");
    EXPECT_EQ(ticket->volumeEntry()->text(), "1.5");
    EXPECT_DOUBLE_EQ(s.volume(), 1.5);
    QTest::mouseClick(ticket->plusButton(), Qt::LeftButton);
    // The plus button steps the volume by 0.01, from 1.5 to 1.51.
    EXPECT_EQ(ticket->volumeEntry()->text(), "1.51");

    // The ladder hides the single take profit and gives it back unchanged.
    typeInto(ticket->tpField()->entry(), "1.0700");
    EXPECT_EQ(s.tpText(), "1.0700");
    // Switching the ladder on hides the single take-profit row; switching it off brings the row
    // back with "1.0700" still in it.
    QTest::mouseClick(ticket->ladderCard()->onSwitch(), Qt::LeftButton);
    EXPECT_TRUE(s.ladder().on());
    EXPECT_FALSE(ticket->tpRow()->isVisible());
    QTest::mouseClick(ticket->ladderCard()->onSwitch(), Qt::LeftButton);
    EXPECT_TRUE(ticket->tpRow()->isVisible());
    EXPECT_EQ(ticket->tpField()->text(), "1.0700");

    // The comment field cuts at 120 characters and counts them.
    typeInto(ticket->commentField()->entry(), QString(125, u'a'));
    EXPECT_EQ(s.commentText(), QString(120, u'a'));
    // The counter reads the cut text, so 125 typed characters show as "120/120".
    EXPECT_EQ(TicketCommentField::counterText(s.commentText()), "120/120");

    // A pending order needs a price before the send button takes clicks.
    QTest::mouseClick(ticket->pendingSwitch(), Qt::LeftButton);
    EXPECT_TRUE(s.pending());
    EXPECT_FALSE(ticket->sendButton()->isEnabled());
    typeInto(ticket->priceField()->entry(), "1.0800");
    EXPECT_TRUE(ticket->sendButton()->isEnabled());

    // Picking an instrument changes only the instrument.
    ticket->openChooser();
    ASSERT_TRUE(ticket->chooser());
    // Emitting picked directly changes the chosen symbol while the typed order price stays
    // "1.0800".
    Q_EMIT ticket->chooser()->picked("US500");
    EXPECT_EQ(s.chosen(), "US500");
    EXPECT_EQ(s.priceText(), "1.0800");
    // Lets deferred events from closing the chooser run before the next step.
    QTest::qWait(1);

    // A ticket closed with its chooser open takes the chooser with it.
    ticket->openChooser();
    ASSERT_TRUE(ticket->chooser());
    // Deleting the ticket while its chooser is open must leave no chooser among the window's
    // children.
    delete ticket;
    EXPECT_TRUE(window.findChildren<InstrumentChooser*>().isEmpty());
}

// The instrument card by keys: Space opens the chooser with the keys in its
// search field, typing filters, Up and Down light a row, Return picks it;
// Escape and Tab close it; each time the keyboard is back on the card, which
// reads as a combo box showing the symbol.
TEST_F(OrderSheets, TheInstrumentChooserWorksByKeys)
{
    QWidget window;
    OrderTicket* ticket = presentTicket(*model, window, {700, 900});
    // The window must be active for key clicks and focus checks to reach the widgets.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    OrderTicketModel& s = ticket->state();
    QWidget* card = ticket->instrumentCard();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Name), "Instrument");
    EXPECT_EQ(read->text(QAccessible::Value), "EURUSD");
    // The card exposes its symbol as the accessible value, so the labels inside it are not
    // separate children.
    EXPECT_EQ(read->childCount(), 0) << "the symbol and name labels are the value, not children";

    const auto open = [&] {
        // Gives the card keyboard focus with the focus ring, the state the later checks expect to
        // return to.
        VLDesign::FocusRing::focusByKeys(card);
        QTest::keyClick(card, Qt::Key_Space);
        return ticket->chooser();
    };
    const auto closedOnTheCard = [&] {
        // A short wait lets the chooser's close and the focus hand-back take effect before
        // checking.
        QTest::qWait(1);
        return !ticket->chooser() && QApplication::focusWidget() == card && VLDesign::FocusRing::ringed() == card;
    };

    InstrumentChooser* chooser = open();
    ASSERT_TRUE(chooser);
    QLineEdit* search = chooser->searchField()->entry();
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(chooser->list()->current(), "EURUSD") << "the lit row starts on the selection";
    // Keys go to whatever holds focus, which the earlier check shows is the search field.
    QTest::keyClicks(QApplication::focusWidget(), "usd");
    EXPECT_EQ(chooser->query(), "usd");
    // Down moves the lit row off EURUSD within the filtered list, and Return picks that row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    const QString lit = chooser->list()->current();
    EXPECT_NE(lit, "EURUSD");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(s.chosen(), lit);
    EXPECT_TRUE(closedOnTheCard());
    EXPECT_EQ(read->text(QAccessible::Value), lit);

    // Escape and Tab are each tried after Down has moved the lit row; neither one picks it.
    for (const Qt::Key leave : {Qt::Key_Escape, Qt::Key_Tab}) {
        SCOPED_TRACE(leave == Qt::Key_Escape ? "Escape" : "Tab");
        ASSERT_TRUE(open());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), leave);
        EXPECT_TRUE(closedOnTheCard());
        EXPECT_EQ(s.chosen(), lit) << "leaving chooses nothing";
    }
}

TEST_F(OrderSheets, TicketSendsAndAsksToClose)
{
    // Owned by a unique_ptr so the test can destroy the ticket in the middle of a request further
    // down.
    auto ticket = std::make_unique<OrderTicket>(*model, "EURUSD", std::nullopt);
    ticket->show();
    QSignalSpy dismissed(ticket.get(), &OrderTicket::dismissRequested);
    QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
    EXPECT_EQ(ticket->sendButton()->title(), "Sending…");
    EXPECT_FALSE(ticket->sendButton()->isEnabled());
    // A successful send asks to be dismissed once and adds one position to the model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed.count() == 1; }, 30000));
    EXPECT_EQ(model->positions().size(), 1u);

    // The platform refuses: the message shows and the sheet stays.
    sim.setFault("/client/orders", velmo::test::errorFault(200, "Not enough margin."));
    QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
    // A refusal shows the platform's message in the problem line and keeps the dismiss count at 1.
    ASSERT_TRUE(settle(ticket->state()));
    EXPECT_TRUE(ticket->problemLine()->isVisible());
    EXPECT_EQ(ticket->problemLine()->text(), "Not enough margin.");
    EXPECT_EQ(dismissed.count(), 1);

    // Closed mid-request: the sheet goes, the reply still lands.
    sim.clearFaults();
    // The delay keeps the order in flight while the ticket is destroyed; the model must still
    // receive the second position.
    sim.setFault("/client/orders", velmo::test::delayFault(150));
    QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
    ticket.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->positions().size() == 2; }, 30000));
}

// In the window at its default size the ticket's body scrolls; a failed
// send's problem line is brought into view, never left below the fold.
TEST_F(OrderSheets, AFailedSendShowsItsProblemLineInView)
{
    QWidget window;
    // 1460×920 is the window size at which, with the tallest body, the ticket's content scrolls.
    OrderTicket* ticket = presentTicket(*model, window, {1460, 920});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollArea* area = ticket->modal()->scroll()->scrollArea();
    ASSERT_TRUE(area);
    const auto inView = [&] {
        QWidget* line = ticket->problemLine();
        // Maps the problem line's corner into the viewport and requires the line's whole rectangle
        // to lie inside it.
        const QRect shown(line->mapTo(area->viewport(), QPoint(0, 0)), line->size());
        return line->isVisible() && area->viewport()->rect().contains(shown);
    };
    // A pending order with a take-profit ladder: the tallest body. The
    // ticket's own refusal (a level without its price) shows first.
    QTest::mouseClick(ticket->pendingSwitch(), Qt::LeftButton);
    typeInto(ticket->priceField()->entry(), "1.0800");
    // The empty ladder level makes the ticket refuse the send locally, before anything reaches the
    // platform.
    QTest::mouseClick(ticket->ladderCard()->onSwitch(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the body scrolls";
    // Scrolled to the top before each send, so the problem line starts below the fold and must be
    // scrolled into view.
    area->verticalScrollBar()->setValue(0);
    QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(ticket->state()));
    EXPECT_EQ(ticket->problemLine()->text(), "Enter a price for take profit 1.");
    EXPECT_TRUE(inView());

    // The trader scrolls back up; the platform's refusal is brought into view too.
    QTest::mouseClick(ticket->ladderCard()->onSwitch(), Qt::LeftButton);
    QApplication::processEvents();
    area->verticalScrollBar()->setValue(0);
    sim.setFault("/client/orders", velmo::test::errorFault(200, "Not enough margin."));
    QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(ticket->state()));
    EXPECT_EQ(ticket->problemLine()->text(), "Not enough margin.");
    EXPECT_TRUE(inView());
    // Pictures are rendered only when asked for, once with the light palette and once with the
    // dark.
    if (velmo::test::picturesWanted()) {
        for (const bool dark : {false, true}) {
            VLDesign::Env::palette.set(&window, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
            QApplication::processEvents();
            ASSERT_TRUE(velmo::test::savePicture(velmo::test::renderPicture(window, Qt::transparent),
                                                 dark ? "ticket-problem-dark.png" : "ticket-problem-light.png"));
        }
    }
}

TEST_F(OrderSheets, PartialCloseGoesThroughTheConfirmation)
{
    nlohmann::json s = velmo::test::ticketStateJson();
    nlohmann::json position = velmo::test::positionJson(51, 5);
    position["volume"] = 0.3;
    s["positions"] = nlohmann::json::array({position});
    // The same state goes to the simulator and the model, so the close request finds position 51
    // with 0.3 lots.
    sim.setAccountState(s);
    velmo::test::install(*model, velmo::test::state(s));

    QWidget window;
    window.resize(700, 1000);
    auto* sheet = new ModifySheet(*model, model->positions().front(), &window);
    window.show();
    // The partial button stays hidden until a partial volume is chosen.
    EXPECT_FALSE(sheet->partialButton()->isVisible());
    // The slider's right edge maps to the whole 0.3 lots.
    const double full = sheet->slider()->valueAt(sheet->slider()->width());
    EXPECT_DOUBLE_EQ(full, 0.3);
    // A click one pixel short of the edge still sets the partial to the full 0.3.
    QTest::mouseClick(sheet->slider(), Qt::LeftButton, {}, QPoint(sheet->slider()->width() - 1, 10));
    EXPECT_DOUBLE_EQ(sheet->state().partial(), 0.3);
    ASSERT_TRUE(sheet->partialButton()->isVisible());
    EXPECT_EQ(sheet->partialButton()->title(), "Close 0.3 Lots");

    QTest::mouseClick(sheet->partialButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_EQ(sheet->confirmation()->title(), "Close 0.3 of 0.3 EURUSD?");
    QSignalSpy dismissed(sheet, &ModifySheet::dismissRequested);
    // Confirming hides the confirmation and starts the close; while it runs, partial is off and
    // Save shows "Saving…".
    QTest::mouseClick(sheet->confirmation()->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->state().confirmingPartial());
    EXPECT_TRUE(sheet->state().busy());
    EXPECT_FALSE(sheet->partialButton()->isEnabled());
    EXPECT_EQ(sheet->saveButton()->title(), "Saving…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed.count() == 1; }, 30000));
    EXPECT_DOUBLE_EQ(lastBody("/client/positions/51/close")["volume"].get<double>(), 0.3);
    // Closing all 0.3 lots removes the position from the model.
    EXPECT_TRUE(model->positions().empty());

    // A sheet closed while its confirmation shows takes the confirmation away.
    auto* again = new ModifySheet(*model, velmo::test::state(s).positions.front(), &window);
    again->state().setPartial(0.1);
    again->state().setConfirmingPartial(true);
    ASSERT_TRUE(again->confirmation());
    QPointer<VLDesign::VLConfirmSheet> confirmation = again->confirmation();
    // Deleting the sheet must also remove its confirmation from what the scrim presents.
    delete again;
    EXPECT_TRUE(VLDesign::VLScrim::presented(&window).isEmpty());
    // Lets deferred deletions run before the test ends.
    QTest::qWait(1);
}

TEST_F(OrderSheets, EditorsFillTheirFieldsAndKeepThemOnRejection)
{
    nlohmann::json s = velmo::test::ticketStateJson();
    nlohmann::json order = velmo::test::pendingJson(61);
    order["sl"] = 1.04;
    s["pending"] = nlohmann::json::array({order});
    sim.setAccountState(s);
    velmo::test::install(*model, velmo::test::state(s));
    // The fault makes every save of order 61 fail with the platform's message.
    sim.setFault("/client/pending/61", velmo::test::errorFault(200, "Price too close to market."));

    auto sheet = std::make_unique<ModifyOrderSheet>(*model, model->pending().front());
    sheet->show();
    EXPECT_EQ(sheet->priceField()->text(), "1.05000");
    EXPECT_EQ(sheet->slField()->text(), "1.04000");
    // A lone dot is not a price, so Save goes off.
    typeInto(sheet->priceField()->entry(), ".");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    typeInto(sheet->priceField()->entry(), "1.0612");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(sheet->state()));
    EXPECT_EQ(sheet->problemLine()->text(), "Price too close to market.");
    EXPECT_TRUE(sheet->problemLine()->isVisible());
    // After the rejection, the typed price stays in the field instead of going back to the stored
    // 1.05000.
    EXPECT_EQ(sheet->priceField()->text(), "1.0612");

    // Closed mid-cancel: clean, and the model hears of it.
    sim.clearFaults();
    sim.setFault("/client/pending/61", velmo::test::delayFault(150));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // Cancel goes off as soon as the cancel is in flight; the sheet is then destroyed, and the
    // model must still drop the order.
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    sheet.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pending().empty(); }, 30000));
}

// A stop the sheet cannot read is its problem line and Save stays off; once
// typed in Arabic-Indic digits it is saved as the number shown.
TEST_F(OrderSheets, ModifySheetShowsAStopThatDoesNotReadAndSavesOneThatDoes)
{
    nlohmann::json position = velmo::test::positionJson(62, 0);
    position["sl"] = 1.07;
    auto sheet = std::make_unique<ModifySheet>(*model, holdPosition(position));
    sheet->show();
    QLineEdit* entry = sheet->slField()->entry();
    entry->clear();
    // An Arabic-Indic one followed by a vulgar half does not read as a number, so the problem line
    // appears and Save goes off.
    velmo::test::commitText(entry, QStringLiteral("١½"));
    EXPECT_TRUE(sheet->problemLine()->isVisible());
    EXPECT_EQ(sheet->problemLine()->text(), "Stop loss is not a number.");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    entry->clear();
    velmo::test::commitText(entry, QStringLiteral("١٫٠٧٥"));
    // The Arabic decimal separator is shown as a dot while the Arabic-Indic digits are kept, and
    // the value saved is 1.075.
    EXPECT_EQ(sheet->slField()->text(), "١.٠٧٥");
    EXPECT_FALSE(sheet->problemLine()->isVisible());
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(sheet->state()));
    EXPECT_DOUBLE_EQ(lastBody("/client/positions/62")["sl"].get<double>(), 1.075);
}

TEST(TicketBlocks, NoticesWrapAndPillsTakeTheirColour)
{
    TicketProblem problem(QStringLiteral("A long message from the platform that cannot fit on one line of a narrow sheet."));
    // The same message measured at a 160 width must need more than twice the height it needs at
    // 2000, so it wraps.
    const int one = problem.heightForWidth(2000);
    EXPECT_GT(problem.heightForWidth(160), one * 2);
    EXPECT_EQ(TicketNotice::marketClosedText("EURUSD"), "Market is closed for EURUSD.");

    const VLDesign::Palette palette = VLDesign::Env::palette(&problem);
    // Without a colour override a tag takes the buy or sell palette colour; with one, only the
    // colour changes and a sell tag still reads "Sell".
    EXPECT_EQ(SideTag(true, std::nullopt).color(), palette.buy());
    EXPECT_EQ(SideTag(false, std::nullopt).color(), palette.sell());
    EXPECT_EQ(SideTag(true, palette.warning()).color(), palette.warning());
    EXPECT_EQ(SideTag(false, palette.warning()).text(), "Sell");

    // A row squeezes a wide control to 170 pt.
    QWidget host;
    auto* row = new TicketRow(QStringLiteral("Stop Loss"), new TicketTextField("None", "", true), &host);
    // Clearing the minimum width lets the row's own limit decide the control's width.
    row->control()->setMinimumWidth(0);
    row->resize(400, 30);
    host.resize(400, 30);
    host.show();
    // Lets the layout run so the control's width is final before it is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(row->control()->width(), TicketRow::maxControlWidth);
}
