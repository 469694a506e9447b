/*
 * Speaks the terminal's last words: a launch's refusal, a line at quit, and the fate of settings
 * that could not be saved. Each message goes to stderr first, and a QMessageBox follows only when
 * asking is allowed and no quit signal has arrived; after a box closes the signal is checked
 * again. finishSettings tries saveUnsaved, lets the trader try again in a loop, and otherwise
 * falls back on setSettingsAside, which writes a copy and marks AbruptEnd settled so a later
 * abrupt end does not repeat it.
 */
#include "app/EndOfRun.h"

#include "app/AbruptEnd.h"
#include "app/InstanceGuard.h"
#include "app/QuitSignals.h"
#include "core/Defaults.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <optional>

namespace velmo::terminal {

namespace {

QString saveFailureReason(const Defaults& defaults)
{
    // A save without a recorded reason reads "unknown error".
    return defaults.saveFailure().value_or(QStringLiteral("unknown error"));
}

} // namespace

bool canAsk()
{
    const QString platform = QApplication::platformName();
    // The offscreen and minimal platforms have no display to show a box on; any other platform
    // counts as one.
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

// Why this launch does not start: on stderr, and in a box when someone can be asked.
void sayWhyNotStarted(const QString& text, const QuitSignals& quitSignals, bool ask)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    // The stderr line is written even when no box follows.
    if (!ask || quitSignals.received())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmo"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void sayFolderInUse(const QString& folder, const QuitSignals& quitSignals, bool ask)
{
    sayWhyNotStarted(InstanceGuard::inUseText(folder), quitSignals, ask);
}

void sayFolderEnding(const QString& folder, const QuitSignals& quitSignals, bool ask)
{
    sayWhyNotStarted(InstanceGuard::endingText(folder), quitSignals, ask);
}

void sayAtQuit(const QString& text) { std::fprintf(stderr, "velmo-terminal: %s\n", qPrintable(text)); }

bool startUnguarded(const QString& folder, const QuitSignals& quitSignals, bool ask)
{
    std::fprintf(stderr, "velmo-terminal: %s\n", qPrintable(InstanceGuard::unguardedText(folder)));
    // Without someone to ask, it starts regardless.
    if (!ask)
        return true;
    if (quitSignals.received())
        return false;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmo"), InstanceGuard::unguardedQuestion(folder),
                    QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* start = box.addButton(QStringLiteral("Start Anyway"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    // Quit is both default and escape button, so Enter or Escape quits.
    box.setDefaultButton(quit);
    box.setEscapeButton(quit);
    box.exec();
    // A signal that came while the box was open means quit even if "Start Anyway" was clicked.
    return !quitSignals.received() && box.clickedButton() == start;
}

std::string settingsAsideText(const std::string& reason, const std::optional<std::string>& copy)
{
    // Reason "disk full" with copy P gives "Your settings could not be saved (disk full). They
    // were written to P instead."; an empty reason becomes "unknown error".
    const std::string why = reason.empty() ? std::string("unknown error") : reason;
    return copy ? "Your settings could not be saved (" + why + "). They were written to " + *copy + " instead."
                : "Your settings could not be saved (" + why + ") and could not be written anywhere else.";
}

QString setSettingsAside(Defaults& defaults)
{
    const std::optional<QString> copy = defaults.saveCopyAside();
    // Marked settled right after the copy attempt, whether it worked or not, so the exit handler
    // does not write another.
    AbruptEnd::settled();
    const QString text = QString::fromStdString(
        settingsAsideText(saveFailureReason(defaults).toStdString(),
                          copy ? std::optional<std::string>(copy->toStdString()) : std::nullopt));
    std::fprintf(stderr, "velmo-terminal: %s\n", qPrintable(text));
    return text;
}

int finishSettings(Defaults& defaults, const QuitSignals& quitSignals, bool ask)
{
    // Everything saved on the first try: exit code 0 and no box.
    if (defaults.saveUnsaved())
        return 0;
    while (ask && !quitSignals.received()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmo"),
                        QStringLiteral("Your settings could not be saved: ") + saveFailureReason(defaults)
                            + QStringLiteral(".\n\nFree some space or make the folder writable, then try again."),
                        QMessageBox::NoButton);
        box.setTextFormat(Qt::PlainText);
        QPushButton* again = box.addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
        box.exec();
        // Any other button, Escape or a quit signal ends the loop.
        if (quitSignals.received() || box.clickedButton() != again)
            break;
        if (defaults.saveUnsaved())
            return 0;
    }
    // Reached after giving up, on a signal, or when nobody can be asked.
    const QString text = setSettingsAside(defaults);
    if (ask && !quitSignals.received()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmo"), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    // Non-zero because the settings file lacks the change, even when a copy was written.
    return 1;
}

} // namespace velmo::terminal
