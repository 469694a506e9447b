/*
 * Acts on a window's bar. A double click runs the action the stored setting selects, and zooming
 * toggles between a computed frame and a remembered one, kept per window in a process-wide table.
 */
#include "app/TitleBarActions.h"

#include "app/ShellRules.h"
#include "core/Defaults.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

namespace velmo::terminal {

namespace {

// The frame each window returns to after a zoom, by the window's identity.
// Entries of closed windows stay; they are a few rectangles at most.
QHash<quintptr, QRect>& restoreFrames()
{
    static QHash<quintptr, QRect> frames;
    return frames;
}

} // namespace

void TitleBarActions::doubleClick(QWidget* window)
{
    if (!window)
        return;
    switch (doubleClickAction(Defaults::standard().string(kDoubleClickActionKey))) {
    case DoubleClickAction::minimise:
        window->showMinimized();
        return;
    case DoubleClickAction::none:
        return;
    case DoubleClickAction::zoom:
        toggleZoom(window);
        return;
    }
}

void TitleBarActions::toggleZoom(QWidget* window)
{
    if (!window)
        return;
    // Falls back to the primary screen while the window has none; with neither, nothing happens.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const quintptr key = quintptr(window);
    std::optional<QRect> saved;
    if (auto found = restoreFrames().constFind(key); found != restoreFrames().cend())
        saved = *found;
    // zoomStep decides from the current frame, the screen's available area, the remembered frame
    // and the full-screen state; an empty result leaves both the window and the table untouched.
    const auto step = zoomStep(window->geometry(), screen->availableGeometry(), saved, window->isFullScreen());
    if (!step)
        return;
    // The step names the frame to remember for the next zoom; when it names none, the old entry is
    // dropped.
    if (step->saved)
        restoreFrames().insert(key, *step->saved);
    else
        restoreFrames().remove(key);
    if (window->isMaximized())
        window->showNormal();
    window->setGeometry(step->target);
}

} // namespace velmo::terminal
