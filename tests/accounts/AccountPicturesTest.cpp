// Pictures of the account chrome, light and dark at scale 2, for a person to
// look at, when VELMO_PNG_DIR names a folder; skipped otherwise.
#include "AccountsTestSupport.h"

#include "accounts/AccountChip.h"
#include "accounts/AccountSheet.h"
#include "accounts/AccountStrip.h"
#include "accounts/AccountSwitcher.h"
#include "accounts/PasswordSheet.h"
#include "accounts/SettingsSheet.h"
#include "accounts/TopBar.h"
#include "core/ModelTestSupport.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

using namespace velmo;
using namespace velmo::test;

namespace {

// Adds nothing to ModelTest. The tests below use the simulator `sim`, `makeModel`, `stateJson` and
// `defaults` that ModelTest supplies.
class AccountPictures : public ModelTest {};

} // namespace

TEST_F(AccountPictures, WriteTheChromeForAPersonToCheck)
{
    // The check comes first, so without VELMO_PNG_DIR no model is started and nothing is written.
    if (!picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";

    nlohmann::json state = stateJson();
    // The figures agree with each other. Equity is 25340.5 - 182.35 = 25158.15. Free margin is
    // 25158.15 - 1240 = 23918.15. Level is 25158.15 / 1240 × 100 ≈ 2028.88.
    state["snapshot"] = {{"balance", 25340.5},  {"floating", -182.35},    {"usedMargin", 1240.0},
                         {"equity", 25158.15}, {"freeMargin", 23918.15}, {"level", 2028.88}};
    // The state goes to the simulator before the model is made, so the first load already returns
    // these figures.
    sim.setAccountState(state);
    TerminalModel& m = makeModel(60000);
    Session s = sessionNamed(QStringLiteral("5001"));
    s.copytradingEnabled = true;
    // Per the text tests, a "demo" server type makes accountTypeText read Demo.
    s.serverType = QStringLiteral("demo");
    // A logo of two bands, so its scaling and cut corners show.
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(QColor(0x1F, 0x6F, 0xEB));
    // The temporary QPainter is destroyed at the end of this statement, so the bottom half (rows
    // 32 to 63) is painted before the image is saved.
    QPainter(&logo).fillRect(0, 32, 64, 32, QColor(0xF5, 0xB7, 0x00));
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded into memory. dataUrl wraps it as a data: URL, which the logo cache
    // decodes without any network request.
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    s.brokerLogo = dataUrl(png);
    m.adopt(s, QString::fromLatin1(kModelToken), false);
    // Waiting for start means the snapshot and session are loaded before any widget reads them.
    await(m.start());

    // Every picture is written once per palette. Its name gets a -light.png or -dark.png suffix.
    for (const bool dark : {false, true}) {
        const VLDesign::Palette& palette = dark ? VLDesign::Theme::dark() : VLDesign::Theme::light();
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        // The palette is set before show, so the first paint already uses it. The 60 ms wait lets
        // pending events and layout settle. An ASSERT inside this lambda leaves only the lambda:
        // the failure is recorded, but the test body goes on.
        const auto save = [&](QWidget* widget, const QString& name) {
            VLDesign::Env::palette.set(widget, palette);
            widget->show();
            QTest::qWait(60);
            ASSERT_TRUE(savePicture(renderPicture(*widget, palette.windowBackground(), {}, QWidget::DrawChildren),
                                    name + suffix));
        };

        TopBar bar(m, {}, {}, {});
        // The bar gets a fixed width and its class's own height, so pictures are comparable across
        // runs and palettes.
        bar.resize(900, TopBar::barHeight);
        save(&bar, QStringLiteral("accounts-top-bar"));

        AccountStrip strip(m.snapshot(), m.currency());
        strip.resize(1100, AccountStrip::stripHeight);
        save(&strip, QStringLiteral("accounts-strip"));
        Snapshot up = m.snapshot();
        up.floating = 1234.5;
        up.usedMargin = 0;
        // This is a copy of the live snapshot with positive floating profit and zero used margin.
        // Per the text tests, zero used margin makes the strip's margin level read "-".
        AccountStrip stripUp(up, m.currency());
        stripUp.resize(1100, AccountStrip::stripHeight);
        save(&stripUp, QStringLiteral("accounts-strip-profit"));

        // The account state under maintenance while quotes still flow.
        sim.setFault("/client/state", errorFault(503, "Scheduled maintenance until 18:00 UTC.", true));
        // The refresh fails under the 503 fault. Both the stale strip and the stale bar are built
        // from what the model holds afterwards. setProblem receives the model's maintenance value.
        await(m.refresh());
        AccountStrip stripStale(m.snapshot(), m.currency());
        stripStale.setProblem(m.maintenance());
        stripStale.resize(1100, AccountStrip::stripHeight);
        save(&stripStale, QStringLiteral("accounts-strip-stale"));
        TopBar staleBar(m, {}, {}, {});
        staleBar.resize(900, TopBar::barHeight);
        save(&staleBar, QStringLiteral("accounts-top-bar-stale"));
        sim.clearFaults();
        // The fault is cleared and the model refreshed, so the widgets that follow, and the next
        // palette's pass, see a healthy model.
        await(m.refresh());

        AccountSwitcher switcher(m, *m.session(), {}, {});
        // Resetting the flags to Qt::Widget replaces whatever window flags the constructor set, so
        // the switcher is shown and grabbed as a plain widget.
        switcher.setWindowFlags(Qt::Widget);
        switcher.adjustSize();
        save(&switcher, QStringLiteral("accounts-switcher"));

        AccountSheet account(m);
        // The spy is created before show, so a settingsLoaded emitted during showing is not
        // missed. The wait allows up to 30 s.
        QSignalSpy loaded(&account, &AccountSheet::settingsLoaded);
        account.show();
        ASSERT_TRUE(loaded.wait(30000));
        QTest::qWait(20);
        account.adjustSize();
        save(&account, QStringLiteral("accounts-account-sheet-plain"));
        // Clicking delete changes the sheet's contents. adjustSize is run twice with waits
        // between, so the size follows the layout after the change has been processed.
        account.deleteButton()->click();
        QTest::qWait(20);
        account.adjustSize();
        QTest::qWait(20);
        account.adjustSize();
        save(&account, QStringLiteral("accounts-account-sheet"));

        PasswordSheet password(m);
        password.currentField()->entry()->setText(QStringLiteral("secret"));
        // The first save has only the current field filled. The second save, with the next field
        // set, produces the picture named as a mismatch.
        password.save();
        password.adjustSize();
        save(&password, QStringLiteral("accounts-password-sheet"));
        password.nextField()->entry()->setText(QStringLiteral("x"));
        password.save();
        password.adjustSize();
        save(&password, QStringLiteral("accounts-password-mismatch"));

        SettingsSheet settings(m, *defaults);
        settings.adjustSize();
        save(&settings, QStringLiteral("accounts-settings-sheet"));
        // The trailing 1 renders at scale 1, beside the scale-2 picture written by `save`, under a
        // -1x name.
        ASSERT_TRUE(savePicture(renderPicture(settings, palette.windowBackground(), {}, QWidget::DrawChildren, 1),
                                QStringLiteral("accounts-settings-sheet-1x") + suffix));
    }
}

TEST_F(AccountPictures, WriteTheAccountSheetWithLongValuesForAPersonToCheck)
{
    if (!picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";

    TerminalModel& m = makeModel(60000);
    Session s = sessionNamed(QStringLiteral("5001"));
    s.name = QStringLiteral("Alexandra Konstantinopoulou-Vanderbilt de la Fontaine Westmoreland");
    s.brokerName = QStringLiteral("Northern Meridian Capital Markets International Brokerage Services Ltd");
    // Very long name, broker and server strings show how the sheet lays out text wider than usual.
    s.serverName = QStringLiteral("NorthernMeridian-Live-Institutional-Primary-DataCentre-Frankfurt-04");
    m.adopt(s, QString::fromLatin1(kModelToken), false);

    for (const bool dark : {false, true}) {
        const VLDesign::Palette& palette = dark ? VLDesign::Theme::dark() : VLDesign::Theme::light();
        // A new sheet is built in each pass, so each one loads its settings itself and signals
        // settingsLoaded.
        AccountSheet account(m);
        QSignalSpy loaded(&account, &AccountSheet::settingsLoaded);
        // The palette is set before show, because this test renders directly rather than through a
        // helper that sets it.
        VLDesign::Env::palette.set(&account, palette);
        account.show();
        ASSERT_TRUE(loaded.wait(30000));
        QTest::qWait(20);
        account.adjustSize();
        const QString name = QStringLiteral("accounts-account-sheet-long-values") + (dark ? "-dark.png" : "-light.png");
        ASSERT_TRUE(savePicture(renderPicture(account, palette.windowBackground(), {}, QWidget::DrawChildren), name));
    }
}
