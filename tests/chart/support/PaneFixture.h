#pragma once
// What the chart pane tests build a pane on: the terminal's and the chart's
// models over defaults in a temporary folder, and the pane as the pictures
// show it, filling a frame in snapshot mode.
#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartPane.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QSize>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

namespace velmo::chart::test {

// Loads the chart model starts fail against a closed port and leave the
// candles alone.
struct PaneModels {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    TerminalModel model{defaults};
    APIClient api{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    ChartViewModel vm{defaults};
};

// A pane of `size` in a frame of its size, light or dark, in snapshot mode,
// shown off screen.
struct SnapshotPane {
    QWidget frame;
    ChartPane* pane = nullptr;

    SnapshotPane(TerminalModel& model, ChartViewModel& vm, bool dark, QSize size)
    {
        VLDesign::Env::snapshotMode.set(&frame, true);
        VLDesign::Env::palette.set(&frame, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
        pane = new ChartPane(model, vm, [] {}, &frame);
        pane->setDark(dark);
        frame.resize(size);
        pane->resize(size);
        frame.setAttribute(Qt::WA_DontShowOnScreen);
        frame.show();
    }
};

} // namespace velmo::chart::test
