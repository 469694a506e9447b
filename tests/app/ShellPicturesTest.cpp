// Writes pictures of the main window's faces, light and dark at scale 2, for
// a person to look at, when VELMO_PNG_DIR names a folder; skipped otherwise.
#include "ShellFixture.h"

#include "app/AboutPanel.h"
#include "app/ConnectingFace.h"
#include "app/SettingsNotice.h"
#include "app/WindowButtons.h"
#include "design/VLButton.h"
#include "support/Pictures.h"

#include <QImage>

using namespace velmo;
using namespace velmo::test;
using Phase = TerminalModel::Phase;

// A subclass only so these pictures run under their own suite name with the shell fixture.
class ShellPictures : public ShellTest {};

TEST_F(ShellPictures, WriteTheFacesForAPersonToCheck)
{
    if (!picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";

    for (const char* scheme : {"light", "dark"}) {
        SCOPED_TRACE(scheme);
        // Ends any app left from the previous scheme; on the first pass there is none, so it only
        // processes events.
        TearDown();
        // A fresh in-memory keychain and no faults undo the remembered token and the server error
        // set at the end of the previous pass, so each scheme starts on the sign-in face.
        Keychain::setBackend(std::make_unique<MemoryKeychainBackend>());
        sim.clearFaults();
        // Set before start so the new app reads the scheme.
        defaults->setString(QStringLiteral("velmo.appearance"), QString::fromLatin1(scheme));
        const QString suffix = QStringLiteral("-%1.png").arg(QLatin1String(scheme));

        start();
        QApplication::processEvents();
        ASSERT_TRUE(savePicture(renderPicture(*app->window(), Qt::transparent), "shell-sign-in" + suffix));

        // The settings notice naming a long path, over the sign-in face.
        defaults->tell(QStringLiteral("The settings file was changed outside the terminal and cannot be read as "
                                      "settings, so it was left as it is. The terminal's settings were written to ")
                       + dir.filePath(QStringLiteral("velmo-terminal/defaults.json.unsaved-20261215-101500"))
                       + QStringLiteral(" instead."));
        // Lets the notice show before the window is rendered.
        QApplication::processEvents();
        ASSERT_TRUE(savePicture(renderPicture(*app->window(), Qt::transparent), "shell-settings-notice" + suffix));
        // Dismissed so it does not cover the later pictures.
        root().settingsNotice()->dismiss();

        app->about();
        auto* about = app->window()->findChild<terminal::AboutPanel*>();
        ASSERT_TRUE(about);
        QApplication::processEvents();
        ASSERT_TRUE(savePicture(renderPicture(*about, Qt::transparent), "shell-about" + suffix));
        about->close();
        QApplication::processEvents();

        // The bar's left end with the pointer over the window buttons.
        auto* buttons = root().face()->findChild<terminal::WindowButtons*>();
        ASSERT_TRUE(buttons);
        // A hover entering the buttons at (20, 17), with the old position (-1, -1) outside them.
        QHoverEvent hover(QEvent::HoverEnter, QPointF(20, 17), QPointF(20, 17), QPointF(-1, -1));
        QApplication::sendEvent(buttons, &hover);
        ASSERT_TRUE(savePicture(renderPicture(*buttons, Qt::transparent), "shell-window-buttons-hover" + suffix));
        // Leaving again so the hover look does not carry into the sheet picture.
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(20, 17));
        QApplication::sendEvent(buttons, &leave);

        app->actions().setShowSettings(true);
        // Waits 50 ms for the sheet to appear before rendering, and again after hiding it.
        QTest::qWait(50);
        ASSERT_TRUE(savePicture(renderPicture(*app->window(), Qt::transparent), "shell-sheet" + suffix));
        app->actions().setShowSettings(false);
        QTest::qWait(50);
        // Ends this app so the next start is a fresh one with a remembered session.
        TearDown();

        rememberToken();
        // With a token remembered the start is expected to reach the connecting face; the 500 on
        // the account state gives it a problem to show, which is waited for up to 30 seconds.
        sim.setFault("/client/state", errorFault(500, "Server error (500)."));
        start();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* face = qobject_cast<terminal::ConnectingFace*>(root().face());
                return face && !face->problem().isEmpty();
            },
            30000));
        ASSERT_TRUE(savePicture(renderPicture(*app->window(), Qt::transparent), "shell-connecting-failed" + suffix));

        // Faults are cleared before Retry so the second attempt succeeds and reaches live on both
        // the model and the root face.
        sim.clearFaults();
        auto* face = qobject_cast<terminal::ConnectingFace*>(root().face());
        QTest::mouseClick(face->retryButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForPhase(Phase::live));
        QApplication::processEvents();
        ASSERT_TRUE(savePicture(renderPicture(*app->window(), Qt::transparent), "shell-live" + suffix));
    }
}

