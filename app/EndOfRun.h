#pragma once
// What the terminal says as a run ends: a launch that found its settings
// folder in use, what a quit leaves unsettled, and the last word on a change
// the settings held back. With someone to ask a launch's refusal and the
// settings' question show a box; a quit signal ends the box as it ends every
// other wait, and the run ends as the signal asked.
#include <QString>

#include <optional>
#include <string>

namespace velmo {
class Defaults;
}

namespace velmo::terminal {

class QuitSignals;

// Whether a person can be asked: a real display, not the offscreen platform.
bool canAsk();

// Tells on stderr, and with `ask` in a box too, that `folder` is held by a
// copy that did not answer.
void sayFolderInUse(const QString& folder, const QuitSignals& quitSignals, bool ask);
// The same for a folder whose copy is quitting and did not end in time.
void sayFolderEnding(const QString& folder, const QuitSignals& quitSignals, bool ask);

// For a copy that can lock `folder` neither way: tells on stderr that a
// second terminal would not be noticed and, with `ask`, asks in a box whether
// to start. True to start; without `ask` it starts, as a log-in's autostart
// must, and the window says so.
bool startUnguarded(const QString& folder, const QuitSignals& quitSignals, bool ask);

// Tells on stderr what a quit leaves unsettled (the requests in doubt, as a
// sign-out names them). It never waits: what it says is kept in the register
// for the next launch already, and a window still up shows it as a line of
// its own while it closes.
void sayAtQuit(const QString& text);

// The last resort for what `defaults` holds back, at every ending: the
// settings set aside where they last (Defaults::saveCopyAside) and a line on
// stderr saying where, or that no place took them. Returns that line.
QString setSettingsAside(Defaults& defaults);
// That line, from plain bytes (an exit handler has no more): why the save
// failed and where the copy went, if anywhere.
std::string settingsAsideText(const std::string& reason, const std::optional<std::string>& copy);

// Writes what `defaults` held back; returns the exit code. While nobody
// signalled and `ask` allows, the trader may try again once space is back;
// otherwise, or when they quit anyway, the settings are set aside where they
// last (setSettingsAside) and the terminal says where. Non-zero
// whenever the file lacks a change.
int finishSettings(Defaults& defaults, const QuitSignals& quitSignals, bool ask);

} // namespace velmo::terminal
