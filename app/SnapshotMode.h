#pragma once
// The developer snapshot mode: "--icons DIR" writes the icon sheet,
// "--snapshot DIR" the sign-in screen, the terminal (twice: terminal and
// bots), the files sheet and the chart menus, all five dark and then all five
// light, as PNGs at scale 2, printing each written path. It runs offscreen
// before any window exists and then ends the process.
//
// Only the built-in sample data feeds a picture: the run keeps its settings
// in a temporary folder, no model is started, and every view is marked as
// snapshot content, so nothing fetches and no timer runs.
#include "app/ShellRules.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdio>

class QWidget;

namespace velmo::terminal {

class SnapshotRunner {
public:
    SnapshotRunner() = delete;

    enum class Scheme { dark, light };

    struct Piece {
        const char* name; // joined to the directory text, then the scheme word and ".png"
        QSize size;        // points
    };
    // The snapshot set's pictures in their order.
    static const std::array<Piece, 5>& pieces();
    static constexpr QSize kIconSheetSize{760, 420};

    // Renders the pictures of a usable flag and ends the process with the
    // run's status; returns at once without one.
    static void runIfAsked(const QStringList& arguments);

    // Both modes: the directory is created with its parents (a failure is
    // left to the writes), then the pictures are written. 0 when every
    // picture was written, else 1.
    static int run(const SnapshotRequest& request, std::FILE* out = stdout, std::FILE* errors = stderr);

    // What shows around a view smaller than its picture: the scheme's window
    // backdrop (a sheet as it stands in the window), or nothing (the icon sheet).
    enum class Canvas { backdrop, clear };

    // `view` centred in a frame of `size` points (filling it unless its
    // maximum size is smaller), with the scheme's terminal palette and the
    // snapshot flag, rendered into a 2x image with device pixel ratio 2. A
    // null image when it cannot be rendered.
    static QImage render(QWidget* view, QSize size, Scheme scheme, Canvas canvas = Canvas::backdrop);

    // Renders and writes one PNG. On success prints the path on `out`; else
    // "could not render PATH" or "could not write PATH" on `errors`.
    static bool write(QWidget* view, QSize size, Scheme scheme, const QString& path, std::FILE* out = stdout,
                      std::FILE* errors = stderr, Canvas canvas = Canvas::backdrop);

private:
    static int runIcons(const QString& directory, std::FILE* out, std::FILE* errors);
    static int runSnapshot(const QString& directory, std::FILE* out, std::FILE* errors);
};

} // namespace velmo::terminal
