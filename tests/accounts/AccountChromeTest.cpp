// The account chrome on real widgets against the simulator: the strip, the
// top bar with its chip and switcher, and the three account sheets.
#include "AccountsTestSupport.h"

#include "accounts/AccountChip.h"
#include "accounts/AccountSheet.h"
#include "support/ControlsInside.h"
#include "support/LongText.h"
#include "accounts/AccountStrip.h"
#include "accounts/AccountSwitcher.h"
#include "accounts/AccountText.h"
#include "accounts/BrokerAvatar.h"
#include "accounts/PasswordSheet.h"
#include "accounts/SettingsSheet.h"
#include "accounts/SheetParts.h"
#include "accounts/TopBar.h"
#include "core/ClientPreferences.h"
#include "core/ModelTestSupport.h"
#include "core/NotificationCenter.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/PlainToolTip.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLScrim.h"
#include "design/VLSwitch.h"
#include "design/VLSwitchRow.h"

#include <QAccessible>

#include <algorithm>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>

using namespace velmo;
using namespace velmo::test;
using Phase = TerminalModel::Phase;

// Defining PrintTo in Qt's namespace lets GoogleTest find it by argument-dependent lookup, so a
// failed QString comparison prints the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Each helper works on the fixture's shared simulator `sim` and its models. liveModel must come
// first, because every bar, chip and sheet here is built from the model it returns.
class AccountChrome : public ModelTest {
protected:
    // A live model with the simulator's account state, tweaked by `edit`.
    // `session` edits the session the sign-in hands over.
    TerminalModel& liveModel(const std::function<void(nlohmann::json&)>& edit = {},
                             const std::function<void(Session&)>& session = {})
    {
        // The state is edited before setAccountState, so the awaited start() reads the edited
        // figures rather than the defaults.
        nlohmann::json state = stateJson();
        if (edit)
            edit(state);
        sim.setAccountState(state);
        TerminalModel& m = makeModel(60000);
        Session s = sessionNamed(QStringLiteral("5001"));
        if (session)
            session(s);
        // The session is handed over before start(), and start is awaited, so the model is already
        // live when it is returned.
        m.adopt(s, QString::fromLatin1(kModelToken), false);
        await(m.start());
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT can only return from functions
        // returning void.
        EXPECT_EQ(m.phase(), Phase::live);
        return m;
    }

    // Shows the sheet, waits for its settings and presses "Delete Account":
    // "Yes, delete it" is armed.
    static void armDeletion(AccountSheet& sheet)
    {
        // The spy is attached before show(), so a settingsLoaded emitted while the sheet appears
        // is still counted.
        QSignalSpy loaded(&sheet, &AccountSheet::settingsLoaded);
        sheet.show();
        // A failed ASSERT here leaves only this helper; callers wrap it in ASSERT_NO_FATAL_FAILURE
        // so the test stops too.
        ASSERT_TRUE(loaded.wait(30000));
        ASSERT_TRUE(sheet.deleteButton());
        sheet.deleteButton()->click();
        ASSERT_TRUE(sheet.isConfirmingDelete());
    }

    // The trader signs out and in to another account, which goes live.
    void signInToTheNextAccount(TerminalModel& m)
    {
        m.signOut();
        // The new token is registered with the simulator before the sign-in that uses it, so the
        // next session can start and go live.
        sim.addToken("next-token");
        m.adopt(sessionNamed(QStringLiteral("6006")), QStringLiteral("next-token"), false);
        await(m.start());
    }

    static void typeInto(VLDesign::VLField* field, const QString& text)
    {
        // Focusing and selecting all first makes the typed keys replace the field's old text,
        // which lets the password test retype a field.
        field->entry()->setFocus();
        field->entry()->selectAll();
        QTest::keyClicks(field->entry(), text);
    }
};

} // namespace

TEST_F(AccountChrome, StripShowsTheFiguresWithTheProfitAtTheRightEdge)
{
    // The figures test rounding to two places: balance 1234567.891 shows as "1,234,567.89 USD" and
    // level 845.527 as "845.53%".
    TerminalModel& m = liveModel([](nlohmann::json& s) {
        s["snapshot"] = {{"balance", 1234567.891}, {"floating", 12.5},     {"usedMargin", 0.01},
                         {"equity", 1234580.39},   {"freeMargin", 1234580.38}, {"level", 845.527}};
    });
    AccountStrip strip(m.snapshot(), m.currency());
    strip.resize(1200, 40);
    // The strip is resized to 40 pixels high yet reports 24.
    EXPECT_EQ(strip.height(), 24) << "the strip keeps its height";
    const std::vector<StripItem> items = stripItems(strip.snapshot(), strip.currency());
    EXPECT_EQ(items.front().value, "1,234,567.89 USD");
    EXPECT_EQ(items.back().value, "845.53%");
    const auto places = strip.groupPlaces();
    // There are six groups with a 12-pixel inset at each end: the last group ends at 1200 - 12 =
    // 1188.
    ASSERT_EQ(places.size(), 6u);
    EXPECT_DOUBLE_EQ(places.back().right, 1200 - 12);
    EXPECT_DOUBLE_EQ(places.front().labelX, 12);
    // Each middle group's label starts 18 pixels after the previous group's right edge. The loop
    // stops before the last group, whose right edge is pinned instead.
    for (size_t i = 1; i + 1 < places.size(); ++i)
        EXPECT_DOUBLE_EQ(places[i].labelX, places[i - 1].right + 18);

    const VLDesign::Palette& palette = VLDesign::Theme::dark();
    // The sign of the floating profit picks the colour, and exactly zero gets the plain text
    // colour.
    EXPECT_EQ(AccountStrip::profitColour(12.5, palette), palette.up());
    EXPECT_EQ(AccountStrip::profitColour(-3, palette), palette.down());
    EXPECT_EQ(AccountStrip::profitColour(0, palette), palette.text());

    // New figures after a poll reach it through the setter.
    Snapshot next = strip.snapshot();
    // With zero used margin there is no margin level, so the last item, the level, shows "-".
    next.usedMargin = 0;
    strip.setFigures(next, "EUR");
    EXPECT_EQ(stripItems(strip.snapshot(), strip.currency()).back().value, "-");
}

TEST_F(AccountChrome, TopBarFollowsTheSessionAndTheConnection)
{
    // A signed-out model has no session, so the bar shows neither the files button nor the chip.
    TerminalModel& signedOut = makeModel();
    {
        // The inner scope destroys this bar before the live part of the test begins.
        TopBar bar(signedOut, {}, {}, {});
        EXPECT_EQ(bar.height(), 34);
        EXPECT_FALSE(bar.filesButton());
        EXPECT_FALSE(bar.chip());
    }

    int files = 0;
    int copy = 0;
    TerminalModel& m = liveModel({}, [](Session& s) {
        s.copytradingEnabled = true;
        s.serverType = QStringLiteral("Demo");
    });
    auto* drag = new QWidget;
    TopBar bar(m, [&] { ++files; }, {}, [&] { ++copy; }, drag);
    bar.resize(900, 34);
    bar.show();
    ASSERT_TRUE(bar.filesButton() && bar.chip() && bar.copytradingButton());
    EXPECT_LT(bar.filesButton()->x(), bar.chip()->x());
    EXPECT_LT(bar.chip()->x(), bar.copytradingButton()->x());
    // QRect::right() is left + width - 1, so 900 - 14 - 1 means the copytrading button ends 14
    // pixels from the bar's right edge.
    EXPECT_EQ(bar.copytradingButton()->geometry().right(), 900 - 14 - 1) << "everything sits at the right end";
    // The drag widget handed to the bar is stretched to cover the bar's whole rect.
    EXPECT_EQ(drag->geometry(), bar.rect());
    EXPECT_EQ(bar.filesButton()->toolTip(), "Files");
    QTest::mouseClick(bar.filesButton(), Qt::LeftButton);
    QTest::mouseClick(bar.copytradingButton(), Qt::LeftButton);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(copy, 1);

    AccountChip* chip = bar.chip();
    EXPECT_EQ(chip->session().login, "5001");
    // The chip joins broker, server and name with middle dots (U+00B7).
    EXPECT_EQ(chip->accountText(), QString::fromUtf8("Velmo Markets \u00B7 Velmo-Demo \u00B7 Ann Example"));
    EXPECT_TRUE(isDemoServer(chip->session().serverType));
    EXPECT_TRUE(chip->connected());

    // A lost connection shows in the chip's dot.
    m.stop();
    sim.setFault("/client/state", errorFault(500, "down"));
    await(m.refresh());
    ASSERT_FALSE(m.connected());
    ASSERT_TRUE(bar.chip());
    EXPECT_FALSE(bar.chip()->connected());

    // Hovering brightens only the chevron.
    EXPECT_DOUBLE_EQ(AccountChip::chevronOpacity(false), 0.55);
    EXPECT_DOUBLE_EQ(AccountChip::chevronOpacity(true), 0.9);
}

// The quote stream keeps the connection up while the account state fails or
// is under maintenance; the chip's dot then warns, and says why, until a
// fetch succeeds.
TEST_F(AccountChrome, TheChipWarnsWhileTheAccountStateIsNotCurrent)
{
    // Each row pairs a fault on the account state with the text the chip must show for it.
    struct Row {
        const char* name;
        sim::Fault fault;
        QString shown;
    };
    const Row rows[] = {
        {"maintenance", errorFault(503, "Back at noon.", true), QStringLiteral("Back at noon.")},
        {"a failing fetch", errorFault(200, "Account is locked."), QStringLiteral("Account is locked.")},
    };
    // A quote every 20 units keeps the connection up while the state fetch fails. It is reset to 0
    // at the end so later tests start without quotes.
    sim.setQuoteTicker(20);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Faults are cleared each pass, so the new model starts live before this row's fault is
        // set.
        sim.clearFaults();
        TerminalModel& m = liveModel();
        TopBar bar(m, {}, {}, {});
        ASSERT_TRUE(bar.chip());
        EXPECT_TRUE(bar.chip()->showsLive());

        sim.setFault("/client/state", row.fault);
        await(m.refresh());
        // A refresh that fails can mark the connection as down, so the test waits for a quote to
        // bring it back before checking the chip.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.connected(); }, 30000)) << "a quote arrives";
        AccountChip* chip = bar.chip();
        EXPECT_TRUE(chip->connected());
        // While connected, the chip still does not show live, because the account state is not
        // current.
        EXPECT_FALSE(chip->showsLive());
        EXPECT_EQ(chip->problem(), row.shown);
        // The tooltip is built from the same text through plainToolTip.
        EXPECT_EQ(chip->toolTip(), VLDesign::plainToolTip(row.shown));

        sim.clearFaults();
        await(m.refresh());
        // One successful fetch restores the live dot and empties the tooltip.
        EXPECT_TRUE(bar.chip()->showsLive());
        EXPECT_EQ(bar.chip()->toolTip(), "");
    }
    sim.setQuoteTicker(0);
}

TEST_F(AccountChrome, TheSwitcherOpensBelowTheChipAndSignsOut)
{
    TerminalModel& m = liveModel();
    int settings = 0;
    TopBar bar(m, {}, [&] { ++settings; }, {});
    bar.resize(900, 34);
    bar.show();
    AccountChip* chip = bar.chip();
    ASSERT_TRUE(chip);

    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->isOpen());
    AccountSwitcher* switcher = chip->switcher();
    ASSERT_TRUE(switcher && switcher->isVisible());
    EXPECT_EQ(switcher->width(), AccountSwitcher::switcherWidth);
    // The switcher is a pop-up, so its y is compared with the chip's bottom edge mapped to screen
    // coordinates.
    EXPECT_GE(switcher->y(), chip->mapToGlobal(QPoint(0, chip->height())).y()) << "it opens below the chip";
    EXPECT_EQ(switcher->subtitle(), QString::fromUtf8("Velmo Markets \u00B7 Velmo-Demo"));
    EXPECT_EQ(switcher->signOutButton()->toolTip(), "Sign out this account");

    // The platform closing the pop-up (Escape, a click outside) clears the flag.
    switcher->close();
    EXPECT_FALSE(chip->isOpen());

    // "Account Settings" closes it first, then asks for the account sheet.
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->isOpen());
    // The click lands 5 pixels from the row's right end, so the whole width of the row acts, not
    // just its text.
    QTest::mouseClick(chip->switcher()->settingsRow(), Qt::LeftButton,
                      {}, QPoint(chip->switcher()->settingsRow()->width() - 5, 10));
    EXPECT_FALSE(chip->isOpen());
    EXPECT_EQ(settings, 1);

    // The cross closes it and signs out at once.
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->isOpen());
    // The cross signs out with no confirmation step.
    QTest::mouseClick(chip->switcher()->signOutButton(), Qt::LeftButton);
    EXPECT_EQ(m.phase(), Phase::signedOut);
    EXPECT_FALSE(m.session());
    // Once the session ends, the bar no longer offers a chip, so the test reads bar.chip() again
    // rather than the old pointer.
    EXPECT_FALSE(bar.chip()) << "the bar drops the chip with the session";
}

// The switcher from the keyboard: the chip opens it with the keyboard on
// "Account Settings" (the cross and "Connect Another Account" sign out at
// once, so Return pressed twice must not end the session), the arrows walk
// its entries, Return acts, Escape closes; a screen reader hears every entry
// and the account it is for.
TEST_F(AccountChrome, TheSwitcherWorksByKeysAndReadsToAScreenReader)
{
    TerminalModel& m = liveModel();
    int settings = 0;
    TopBar bar(m, {}, [&] { ++settings; }, {});
    bar.resize(900, 34);
    bar.show();
    // The window must be active before keyboard focus can land in it and the keys below reach the
    // chip.
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    AccountChip* chip = bar.chip();
    ASSERT_TRUE(chip);
    VLDesign::FocusRing::focusByKeys(chip);

    // Space opens the switcher just as a click does, and focus goes to "Account Settings", not the
    // cross.
    QTest::keyClick(chip, Qt::Key_Space);
    ASSERT_TRUE(chip->isOpen());
    AccountSwitcher* switcher = chip->switcher();
    EXPECT_EQ(QApplication::focusWidget(), switcher->settingsRow());
    EXPECT_EQ(VLDesign::FocusRing::ringed(), switcher->settingsRow());

    const auto read = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    EXPECT_EQ(read(switcher->signOutButton())->text(QAccessible::Name), "Sign out this account");
    // Each row reads as a single menu item with no children, so a screen reader speaks one name
    // per row.
    for (QWidget* row : {static_cast<QWidget*>(switcher->connectRow()), static_cast<QWidget*>(switcher->settingsRow())}) {
        EXPECT_EQ(read(row)->role(), QAccessible::MenuItem);
        EXPECT_EQ(read(row)->childCount(), 0);
    }
    EXPECT_EQ(read(switcher->connectRow())->text(QAccessible::Name), "Connect Another Account");
    EXPECT_EQ(read(switcher->settingsRow())->text(QAccessible::Name), "Account Settings");
    QStringList texts;
    // The static texts inside the account row are collected, and the switcher's subtitle must be
    // among them; on failure all the collected texts are printed.
    for (QWidget* w : switcher->accountRow()->findChildren<QWidget*>())
        if (QAccessibleInterface* item = read(w); item && item->role() == QAccessible::StaticText)
            texts.append(item->text(QAccessible::Name));
    EXPECT_TRUE(texts.contains(switcher->subtitle())) << qPrintable(texts.join(" | "));

    // Down walks the entries, round from the last to the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), switcher->signOutButton());
    EXPECT_EQ(VLDesign::FocusRing::ringed(), switcher->signOutButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), switcher->connectRow());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), switcher->settingsRow());

    // Escape closes it, choosing nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(chip->isOpen());
    EXPECT_EQ(settings, 0);
    EXPECT_EQ(m.phase(), Phase::live);

    // Return on "Account Settings" closes it and asks for the sheet.
    VLDesign::FocusRing::focusByKeys(chip);
    QTest::keyClick(chip, Qt::Key_Return);
    ASSERT_TRUE(chip->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), chip->switcher()->settingsRow());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(chip->isOpen());
    EXPECT_EQ(settings, 1);
}

// Only a click on the chip, the switcher's own entries and a dismissal close
// the switcher: the connection dropping and coming back leaves it open.
TEST_F(AccountChrome, TheSwitcherStaysOpenWhileTheConnectionFlips)
{
    TerminalModel& m = liveModel();
    TopBar bar(m, {}, {}, {});
    bar.resize(900, 34);
    bar.show();
    AccountChip* chip = bar.chip();
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->isOpen());
    // A QPointer goes null if the switcher is deleted, so the later ASSERT catches a destroyed
    // pop-up.
    const QPointer<AccountSwitcher> switcher = chip->switcher();

    sim.setFault("/client/state", errorFault(500, "down"));
    await(m.refresh());
    ASSERT_FALSE(m.connected());
    sim.clearFaults();
    await(m.refresh());
    ASSERT_TRUE(m.connected());
    // Queued events run here, so any reaction to the reconnection happens before the checks.
    QApplication::processEvents();

    // The same chip object means the bar did not rebuild it when the connection dropped and came
    // back.
    EXPECT_EQ(bar.chip(), chip);
    EXPECT_TRUE(chip->isOpen());
    EXPECT_TRUE(chip->connected());
    ASSERT_TRUE(switcher);
    EXPECT_TRUE(switcher->isVisible());
    EXPECT_EQ(chip->switcher(), switcher);
}

TEST_F(AccountChrome, ConnectAnotherAccountSignsOut)
{
    TerminalModel& m = liveModel();
    AccountChip chip(m, *m.session(), true, {});
    chip.show();
    // setOpen(true) opens the switcher without a click, so the connect row can be pressed at once.
    chip.setOpen(true);
    QTest::mouseClick(chip.switcher()->connectRow(), Qt::LeftButton);
    EXPECT_FALSE(chip.isOpen());
    EXPECT_EQ(m.phase(), Phase::signedOut);
}

namespace {

// How many pixels of `image` are close to `colour`.
int pixelsNear(const QImage& image, QColor colour)
{
    // Converting once gives every pixel the same ARGB layout, whatever format the grab returned.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = argb.pixelColor(x, y);
            // The summed red, green and blue distance must be under 12; alpha is ignored. For
            // example, (225, 22, 60) against (220, 20, 60) is 5 + 2 + 0 = 7 and counts.
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) < 12;
        }
    }
    return count;
}

} // namespace

TEST_F(AccountChrome, TheChipAndTheAccountHeaderShowTheBrokerLogo)
{
    const QColor logoColour(220, 20, 60);
    // An 8-by-8 PNG in one colour, passed as a data URL, so every logo pixel in a grab is near
    // logoColour.
    const QString logo = dataUrl(imageBytes({8, 8}, "PNG", logoColour));
    TerminalModel& m = liveModel({}, [&](Session& s) { s.brokerLogo = logo; });

    AccountChip chip(m, *m.session(), true, {});
    // A palette is set before the grab so the chip paints with the dark theme.
    VLDesign::Env::palette.set(&chip, VLDesign::Theme::dark());
    chip.resize(chip.sizeHint());
    // The 15-point avatar is filled by the logo (less its cut corners).
    EXPECT_GT(pixelsNear(chip.grab().toImage(), logoColour), 15 * 15 / 2);

    AccountSheet sheet(m);
    VLDesign::Env::palette.set(&sheet, VLDesign::Theme::dark());
    sheet.show();
    auto* header = sheet.findChild<AccountHeaderCard*>();
    ASSERT_TRUE(header);
    ASSERT_TRUE(header->avatar());
    // At 38 pixels, the header needs more than 722 matching pixels.
    EXPECT_EQ(header->avatar()->avatarSize(), 38);
    EXPECT_EQ(header->avatar()->logo(), logo);
    EXPECT_GT(pixelsNear(header->grab().toImage(), logoColour), 38 * 38 / 2);
}

// A long Name, Broker or Server value once ran over its label and off the
// row's left edge: the label stays whole, the value is cut at its end.
TEST(SheetRowLayoutTest, LongValuesAreShortenedAtTheirEndAndLeaveTheLabelWhole)
{
    const QString longBroker = QStringLiteral("Northern Meridian Capital Markets International Brokerage Services Ltd");
    const struct Row {
        const char* label;
        QString value;
        bool shortened;
    } rows[] = {
        {"Broker", longBroker, true},
        {"Name", QStringLiteral("Alexandra Konstantinopoulou-Vanderbilt de la Fontaine Westmoreland"), true},
        {"Server", QStringLiteral("NorthernMeridian-Live-Institutional-Primary-DataCentre-Frankfurt-04"), true},
        {"Broker", QStringLiteral("Velmo"), false},
        {"Margin Level", QStringLiteral("2,028.88%"), false},
    };
    // The row is 384 by 18, and the label must be at least as wide as its own text in the
    // 11.5-point system font.
    const QSizeF size(384, 18);
    const QFont labelFont = VLDesign::Font::system(11.5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const QString label = QString::fromLatin1(row.label);
        const SheetRowLayout layout = sheetRowLayout(label, row.value, size);
        EXPECT_GE(layout.labelRect.width(), QFontMetricsF(labelFont).horizontalAdvance(label)) << "the label is whole";
        // At least 8 pixels separate the label's right edge from the value.
        EXPECT_GE(layout.valueRect.left(), layout.labelRect.right() + 8);
        EXPECT_EQ(layout.valueRect.right(), size.width());
        if (row.shortened) {
            // A shortened value ends in an ellipsis (U+2026). chopped(1) drops it, so the rest
            // must be a prefix of the original text.
            EXPECT_TRUE(layout.shownValue.endsWith(QChar(0x2026)));
            EXPECT_TRUE(row.value.startsWith(layout.shownValue.chopped(1))) << "cut at its end";
            // More than 20 characters must remain, so the value is cut at the row's end rather
            // than cut down to almost nothing.
            EXPECT_GT(layout.shownValue.size(), 20);
        } else {
            EXPECT_EQ(layout.shownValue, row.value);
        }
    }

    // As painted: the label and the gap after it look the same with a long
    // value as with a short one.
    const auto labelPixels = [&](const QString& value) {
        SheetRow sheetRow(QStringLiteral("Broker"), value);
        VLDesign::Env::palette.set(&sheetRow, VLDesign::Theme::dark());
        sheetRow.resize(size.toSize());
        QImage image(sheetRow.size(), QImage::Format_ARGB32);
        // Filling with black first means pixels the row does not paint compare equal.
        image.fill(Qt::black);
        sheetRow.render(&image);
        const qreal labelRight = sheetRowLayout(sheetRow.label(), value, size).labelRect.right();
        // The crop runs from the left edge to 6 pixels past the label. Equal crops for a long and
        // a short value mean the value never reaches the label or the start of the gap.
        return image.copy(0, 0, int(labelRight) + 6, image.height());
    };
    EXPECT_EQ(labelPixels(longBroker), labelPixels(QStringLiteral("Velmo"))) << "the value runs over the label";
}

TEST_F(AccountChrome, AccountSheetShowsTheAccountAndDeletesInTwoSteps)
{
    TerminalModel& m = liveModel(
        [](nlohmann::json& s) {
            // A leverage of 100.9 must read "1:100", so the fraction is dropped, not rounded. The
            // broker name is emptied in both the state and the session.
            s["account"]["leverage"] = 100.9;
            s["account"]["brokerName"] = "";
        },
                                 [](Session& s) {
                                     s.brokerName.clear();
                                     s.serverType = QStringLiteral("DEMO");
                                 });
    AccountSheet sheet(m);
    QSignalSpy loaded(&sheet, &AccountSheet::settingsLoaded);
    sheet.show();
    ASSERT_TRUE(loaded.wait(30000));
    // An em dash fills Margin Level when no margin is used.
    const QString dash = QString::fromUtf8("\u2014");
    const QList<QPair<QString, QString>> rows{
        {"Login", "5001"},        {"Name", "Ann Example"},  {"Currency", "USD"},       {"Leverage", "1:100"},
        {"Broker", "Velmo"},      {"Server", "Velmo-Demo"}, {"Type", "Demo"},          {"Balance", "1,000.00 USD"},
        {"Equity", "1,000.00 USD"}, {"Margin", "0.00 USD"}, {"Free Margin", "1,000.00 USD"}, {"Margin Level", dash},
    };
    EXPECT_EQ(sheet.rows(), rows);

    ASSERT_TRUE(sheet.deleteButton());
    EXPECT_EQ(sheet.deleteButton()->title(), "Delete Account");
    sheet.deleteButton()->click();
    EXPECT_TRUE(sheet.isConfirmingDelete());
    // The first press only arms the deletion; nothing is sent.
    EXPECT_EQ(requests("/client/account"), 0u) << "the first press sends nothing";
    ASSERT_TRUE(sheet.deleteButton());
    EXPECT_EQ(sheet.deleteButton()->title(), "Yes, delete it");

    // A refusal shows the platform's words; the step stays.
    sim.setFault("/client/account", errorFault(200, "Close your positions first."));
    sheet.deleteButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.problem().has_value(); }, 30000));
    EXPECT_EQ(*sheet.problem(), "Close your positions first.");
    // The refusal leaves the sheet armed, so the next press tries again without arming first.
    EXPECT_TRUE(sheet.isConfirmingDelete());
    EXPECT_EQ(m.phase(), Phase::live);

    sim.clearFaults();
    QApplication::processEvents();
    sheet.deleteButton()->click();
    // A deletion that succeeds ends the session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.phase() == Phase::signedOut; }, 30000));
    const auto request = sim.lastRequest("/client/account");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "DELETE");
}

// A deletion answered after the trader has already signed out and in to
// another account signs nobody out: the new session stays.
TEST_F(AccountChrome, ADeletionAnsweredInTheNextSessionLeavesItSignedIn)
{
    TerminalModel& m = liveModel();
    AccountSheet sheet(m);
    ASSERT_NO_FATAL_FAILURE(armDeletion(sheet));
    // Holding replies lets the DELETE reach the simulator but stay unanswered until after the next
    // sign-in.
    sim.holdReplies("/client/account");
    sheet.deleteButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/client/account") == 1; }, 30000));

    signInToTheNextAccount(m);
    ASSERT_EQ(m.phase(), Phase::live);
    sim.releaseReplies("/client/account");
    // Waiting for the reply to be written ensures it was sent before the round trip below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent("/client/account") == 1; }, 30000));
    // A round trip sent after the reply was written: the reply has been handled.
    await(m.api().brokers(QStringLiteral("velmo"), 1));
    EXPECT_EQ(m.phase(), Phase::live);
    ASSERT_TRUE(m.session());
    // Login 6006 is the account signInToTheNextAccount adopts.
    EXPECT_EQ(m.session()->login, QStringLiteral("6006"));
}

// The settings that offer deletion were read for the account that has since
// signed out: they offer nothing to the account signed in now.
TEST_F(AccountChrome, SettingsAnsweredInTheNextSessionOfferNoDeletion)
{
    TerminalModel& m = liveModel();
    // Replies are held before the sheet shows, so its settings load is answered only after the
    // session has changed.
    sim.holdReplies("/client/settings");
    AccountSheet sheet(m);
    QSignalSpy loaded(&sheet, &AccountSheet::settingsLoaded);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/client/settings") == 1; }, 30000));

    signInToTheNextAccount(m);
    sim.releaseReplies("/client/settings");
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_FALSE(sheet.deleteButton());
}

// The armed "Yes, delete it" belongs to the session it was armed in: after a
// sign-out, or with another account signed in, no press deletes anything.
TEST_F(AccountChrome, AnArmedDeletionGoesWithItsSession)
{
    // The loop runs both ways a session can end: a plain sign-out, and another account signing in.
    for (const bool next : {false, true}) {
        SCOPED_TRACE(next ? "another account signed in" : "signed out");
        TerminalModel& m = liveModel();
        AccountSheet sheet(m);
        ASSERT_NO_FATAL_FAILURE(armDeletion(sheet));

        if (next) {
            signInToTheNextAccount(m);
            ASSERT_EQ(m.phase(), Phase::live);
        } else {
            m.signOut();
        }
        // Queued events run here so the sheet reacts to the session change before the checks.
        QCoreApplication::processEvents();
        EXPECT_FALSE(sheet.isConfirmingDelete());
        EXPECT_FALSE(sheet.deleteButton()) << "the ended session's settings offer nothing";
        // No DELETE ever reached the simulator on either path.
        EXPECT_EQ(sim.requestCount("DELETE", "/client/account"), 0u);
    }
}

TEST_F(AccountChrome, AccountSheetWithoutDeletionAndItsWayToThePassword)
{
    TerminalModel& m = liveModel();
    // A settings load that fails still emits settingsLoaded, but the sheet offers no deletion.
    sim.setFault("/client/settings", errorFault(500, "down"));
    AccountSheet sheet(m);
    QSignalSpy loaded(&sheet, &AccountSheet::settingsLoaded);
    sheet.show();
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_FALSE(sheet.deleteButton()) << "a failed load offers no deletion";

    QStringList heard;
    // Using the sheet as the connection's context ties the connection to the sheet's lifetime.
    QObject::connect(&NotificationCenter::instance(), &NotificationCenter::posted, &sheet,
                     [&](const QString& name) { heard.append(name); });
    sheet.passwordButton()->click();
    // The button posts a named notification rather than opening the password sheet itself.
    EXPECT_EQ(heard, QStringList{"VelmoTerminal.openPassword"});
}

TEST_F(AccountChrome, PasswordSheetRefusesAMismatchAndPostsTheChange)
{
    TerminalModel& m = liveModel();
    PasswordSheet sheet(m);
    sheet.show();
    for (VLDesign::VLField* f : {sheet.currentField(), sheet.nextField(), sheet.againField()})
        EXPECT_TRUE(f->isSecure());
    EXPECT_EQ(sheet.nextField()->hint(), "At least 12 characters.");

    typeInto(sheet.currentField(), "old-secret");
    typeInto(sheet.nextField(), "new-secret-123");
    // The repeat differs only in its first letter's case, so the fields are compared
    // case-sensitively and the save is refused locally.
    typeInto(sheet.againField(), "New-secret-123");
    sheet.saveButton()->click();
    ASSERT_TRUE(sheet.problem());
    EXPECT_EQ(*sheet.problem(), PasswordSheet::mismatchText);
    EXPECT_FALSE(sheet.isBusy());
    // The round trip gives any stray request time to reach the simulator before the count is
    // checked.
    roundTrip();
    EXPECT_EQ(requests("/client/password"), 0u);

    // The platform's refusal, in its own words.
    sim.setFault("/client/password", errorFault(200, "The current password is wrong."));
    typeInto(sheet.againField(), "new-secret-123");
    sheet.saveButton()->click();
    // Straight after the press the sheet is busy and Save is disabled, before any reply comes
    // back.
    EXPECT_TRUE(sheet.isBusy());
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_FALSE(sheet.problem()) << "a new press clears the old message";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isBusy(); }, 30000));
    ASSERT_TRUE(sheet.problem());
    EXPECT_EQ(*sheet.problem(), "The current password is wrong.");
    EXPECT_EQ(sheet.nextField()->text(), "new-secret-123") << "the fields keep their texts";

    sim.clearFaults();
    sheet.saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isDone(); }, 30000));
    // isDone is already set while the sheet is still busy, so Save stays disabled during a pause
    // before the sheet finishes.
    EXPECT_TRUE(sheet.isBusy()) << "Save stays disabled through the pause";
    const auto request = sim.lastRequest("/client/password");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    // The posted body carries only the current and new passwords, not the repeat.
    EXPECT_EQ(request->json(), (nlohmann::json{{"current", "old-secret"}, {"next", "new-secret-123"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isBusy(); }, 30000));
    EXPECT_EQ(m.phase(), Phase::live);
}

TEST_F(AccountChrome, SettingsSwitchesWriteTheStoreAndThePlatform)
{
    TerminalModel& m = liveModel();
    SettingsSheet sheet(m, *defaults);
    sheet.show();
    EXPECT_FALSE(sheet.oneClickRow()->isOn()) << "fresh: one-click off";
    EXPECT_TRUE(sheet.stopLossRow()->isOn());
    EXPECT_TRUE(sheet.fillsRow()->isOn());
    EXPECT_TRUE(sheet.openCloseRow()->isOn());
    EXPECT_EQ(sheet.connectionText(), "Connected");

    QTest::mouseClick(sheet.oneClickRow()->toggle(), Qt::LeftButton);
    // The one-click choice is written only to the local store.
    EXPECT_EQ(defaults->boolValue(oneClickKey), true);
    EXPECT_EQ(requests("/client/settings"), 0u) << "one-click stays local";

    QTest::mouseClick(sheet.fillsRow()->toggle(), Qt::LeftButton);
    // The fills choice is stored locally at once, then sent to the platform as a PUT with
    // notifyFills.
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifyFillsKey), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/client/settings") == 1; }, 30000));
    const auto put = sim.lastRequest("/client/settings");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->method, "PUT");
    EXPECT_EQ(put->json()["notifyFills"], false);

    m.stop();
    sim.setFault("/client/state", errorFault(500, "down"));
    await(m.refresh());
    // Once polling is stopped and the state fetch fails, the sheet reads "Reconnecting…" with an
    // ellipsis (U+2026).
    EXPECT_EQ(sheet.connectionText(), QString::fromUtf8("Reconnecting\u2026"));
}

// The platform keeps its old choice when it refuses the update: the switch
// goes back to it and the sheet says why, until the next change.
TEST_F(AccountChrome, ARefusedNotificationChoiceSwitchesBackAndSaysWhy)
{
    TerminalModel& m = liveModel();
    SettingsSheet sheet(m, *defaults);
    sheet.show();
    sim.setFault("/client/settings", errorFault(200, "Notification settings are locked."));
    QTest::mouseClick(sheet.fillsRow()->toggle(), Qt::LeftButton);
    // The switch flips as soon as it is clicked, before the platform has answered.
    EXPECT_FALSE(sheet.fillsRow()->isOn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.notifyProblem().has_value(); }, 30000));
    EXPECT_EQ(*sheet.notifyProblem(), "Notification settings are locked.");
    EXPECT_TRUE(sheet.fillsRow()->isOn()) << "back to what the platform keeps";
    // The refusal also sets the local store back to true.
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifyFillsKey), true);
    EXPECT_TRUE(sheet.stopLossRow()->isOn());

    sim.clearFaults();
    QTest::mouseClick(sheet.fillsRow()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(sheet.notifyProblem()) << "a new change clears the message";
    // Two replies have been sent: the refused one and this one. The round trip lets the second
    // reply be handled before the checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent("/client/settings") == 2; }, 30000));
    roundTrip();
    EXPECT_FALSE(sheet.fillsRow()->isOn());
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifyFillsKey), false);
    EXPECT_FALSE(sheet.notifyProblem());
}

// The account's name, broker and server of 10,000 characters: the account
// sheet keeps its width and every control inside it.
TEST_F(AccountChrome, TheAccountSheetHoldsLongNamesInItsBox)
{
    const std::string longName = velmo::test::longText("Northwind Capital Markets Limited ");
    TerminalModel& m = liveModel(
        [&](nlohmann::json& state) {
            // The long text goes into both the account state and the session, so every source the
            // sheet reads is long.
            state["account"]["name"] = longName;
            state["account"]["brokerName"] = longName;
            state["account"]["serverName"] = longName;
        },
        [&](Session& session) {
            session.name = QString::fromStdString(longName);
            session.brokerName = QString::fromStdString(longName);
            session.serverName = QString::fromStdString(longName);
        });
    QWidget host;
    host.resize(1000, 900);
    auto* sheet = new AccountSheet(m);
    // present() shows the sheet inside host, so controlsInBox can measure every control against
    // host's box.
    VLDesign::VLScrim::present(&host, sheet);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The account's settings (whether it may be deleted) arrive after the sheet shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return velmo::test::controlsInBox(*sheet, host).checked >= 4; }, 30000));
    EXPECT_LE(sheet->width(), host.width());
    const velmo::test::ControlsInBox shown = velmo::test::controlsInBox(*sheet, host);
    // outside lists the controls that lie past host's box, and is printed if the check fails.
    EXPECT_TRUE(shown.outside.isEmpty()) << shown.outside.join(", ").toStdString();
}

// The account and password sheets from the keyboard: Tab walks their
// controls in the order they stand and comes round, each stop named and
// ringed, none outside the sheet.
TEST_F(AccountChrome, TheAccountAndPasswordSheetsAreWalkedByTab)
{
    TerminalModel& m = liveModel();
    QWidget host;
    host.resize(1000, 900);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // A stop is named "<outside>" when nothing has focus or focus lies outside the sheet.
    // Otherwise it takes the accessible name, or the class name in angle brackets when that name
    // is empty.
    const auto stopName = [](QWidget* sheet, QWidget* w) {
        if (!w || !sheet->isAncestorOf(w))
            return QStringLiteral("<outside>");
        const QString name = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        return name.isEmpty() ? QStringLiteral("<") + QString::fromLatin1(w->metaObject()->className()) + u'>' : name;
    };
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        QStringList stops;
    } rows[] = {
        {"account", [&] { return new AccountSheet(m); },
         {"Close", "Delete Account", QString::fromUtf8("Change Password\u2026"), "Done"}},
        {"password", [&] { return new PasswordSheet(m); },
         {"Close", "Current password", "New password", "Repeat new password", "Cancel", "Save"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* sheet = row.make();
        VLDesign::VLScrim::present(&host, sheet);
        // The account's settings (whether it may be deleted) arrive from the
        // platform after the sheet shows.
        const auto everyStopShown = [&] {
            QStringList shown;
            for (QWidget* w : sheet->findChildren<QWidget*>())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible())
                    shown << stopName(sheet, w);
            // The wait ends only when each expected stop is a visible, Tab-focusable widget in the
            // sheet.
            return std::all_of(row.stops.begin(), row.stops.end(), [&](const QString& s) { return shown.contains(s); });
        };
        ASSERT_TRUE(QTest::qWaitFor(everyStopShown, 30000));
        QTest::qWait(50);
        QStringList stops;
        // Tab is pressed twice the number of stops, so the walk must come round; the expected list
        // is doubled to match.
        for (int i = 0; i < 2 * int(row.stops.size()); ++i) {
            // With nothing focused, the first Tab is sent to the sheet itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Tab);
            stops << stopName(sheet, QApplication::focusWidget());
            // A text entry shows its own caret and border instead of the ring.
            QWidget* now = QApplication::focusWidget();
            // Widgets with WA_InputMethodEnabled are text entries and are left out of the ring
            // check.
            if (sheet->isAncestorOf(now) && !now->testAttribute(Qt::WA_InputMethodEnabled)) {
                EXPECT_EQ(VLDesign::FocusRing::ringed(), now) << qPrintable(stops.last());
            }
        }
        EXPECT_EQ(stops.join(u", "), (row.stops + row.stops).join(u", "));
        // The sheet is dismissed and the test pauses before the next row presents its sheet in the
        // same host.
        VLDesign::VLScrim::dismiss(sheet);
        QTest::qWait(50);
    }
}
