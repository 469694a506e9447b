// The developer snapshot mode, run in-process and as the real program: the
// ten pictures in their order at scale 2, identical from run to run, the icon
// sheet, failures on the error stream with status 1, and the preview views'
// fixed layout.
#include "accounts/BrokerLogoCache.h"
#include "app/PanelCard.h"
#include "app/PreviewViews.h"
#include "app/SampleData.h"
#include "app/SnapshotMode.h"
#include "app/TerminalTheme.h"
#include "design/EnvironmentValues.h"
#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartPane.h"
#include "bots/BotsStore.h"
#include "bots/ui/FilesSheet.h"
#include "bots/ui/FilesText.h"
#include "core/TerminalModel.h"
#include "design/VLScroll.h"
#include "scripting/VeskLibrary.h"
#include "core/Defaults.h"
#include "design/WebIcons.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace velmo;
using namespace velmo::terminal;

using velmo::test::fileBytes;
using velmo::test::FileSizeLimit;

namespace {

// Owns a temporary stdio file that a test passes to the runner as its output or error stream, then
// reads back. std::tmpfile can return null, so the destructor closes only a file it actually got.
class SnapshotCaptured {
public:
    SnapshotCaptured() : m_file(std::tmpfile()) {}
    ~SnapshotCaptured()
    {
        if (m_file)
            std::fclose(m_file);
    }
    std::FILE* file() const { return m_file; }
    // Flushes pending writes and rewinds, so each call rereads everything written so far. It then
    // reads in 512-byte chunks and splits on newlines, dropping empty pieces so a trailing newline
    // adds no empty entry. Reading leaves the position at the end, so later writes append after
    // the earlier output.
    QStringList lines() const
    {
        std::fflush(m_file);
        std::rewind(m_file);
        QByteArray all;
        char buffer[512];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            all.append(buffer, qsizetype(read));
        return QString::fromUtf8(all).split('\n', Qt::SkipEmptyParts);
    }

private:
    std::FILE* m_file;
};

// Paths are ordered by scheme first: five dark pictures, then five light, each in sign-in,
// terminal, bots, files, menus order. For "d" it gives d/sign-in-dark.png through
// d/menus-light.png. Index i % 5 picks the view. The piece is appended as is, with no slash
// clean-up.
QStringList expectedPaths(const QString& directory)
{
    QStringList paths;
    for (const char* word : {"dark", "light"})
        for (const char* piece : {"/sign-in-", "/terminal-", "/bots-", "/files-", "/menus-"})
            paths << directory + piece + word + ".png";
    return paths;
}

} // namespace

TEST(SnapshotMode, TheSetIsTenPicturesAtScaleTwoInOrderAndTheSameEveryRun)
{
    QTemporaryDir root;
    // A nested directory that does not exist yet, so the run has to create it.
    const QString first = root.filePath("not/yet/there");
    const QString second = root.filePath("again");
    // Both runs write to the same two streams, so out holds the first run's ten lines followed by
    // the second's.
    SnapshotCaptured out, errors;
    EXPECT_EQ(SnapshotRunner::run({SnapshotMode::snapshot, first}, out.file(), errors.file()), 0);
    EXPECT_EQ(SnapshotRunner::run({SnapshotMode::snapshot, second}, out.file(), errors.file()), 0);
    EXPECT_EQ(errors.lines(), QStringList());
    EXPECT_EQ(out.lines(), expectedPaths(first) + expectedPaths(second));

    // Logical sizes, one per view in expectedPaths order. The files are twice as large, e.g.
    // sign-in 480x700 gives a 960x1400 image.
    const QSize sizes[] = {{480, 700}, {1380, 860}, {1380, 860}, {780, 760}, {680, 500}};
    const QStringList written = expectedPaths(first);
    const QStringList rewritten = expectedPaths(second);
    for (int i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].toStdString());
        const QImage image(written[i]);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), sizes[i % 5] * 2);
        const QByteArray bytes = fileBytes(written[i]);
        // Comparing each file's bytes with the one from the second run shows the output is
        // deterministic.
        EXPECT_EQ(bytes, fileBytes(rewritten[i])) << "two runs give identical files";
    }
    // Terminal and bots of one scheme come from the same inputs.
    EXPECT_EQ(fileBytes(written[1]), fileBytes(written[2]));
    EXPECT_NE(fileBytes(written[1]), fileBytes(written[6])) << "dark and light differ";
}

TEST(SnapshotMode, ASheetStandsOnTheBackdropOfItsScheme)
{
    for (const auto scheme : {SnapshotRunner::Scheme::dark, SnapshotRunner::Scheme::light}) {
        const bool dark = scheme == SnapshotRunner::Scheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        // A plain 100x80 widget on a 300x200 picture leaves room around it, where only the
        // backdrop shows.
        auto sheet = std::make_unique<QWidget>();
        sheet->setFixedSize(100, 80);
        const QImage image = SnapshotRunner::render(sheet.get(), QSize(300, 200), scheme);
        ASSERT_FALSE(image.isNull());
        // A corner beside the sheet: opaque, and dark only in the dark set.
        const QColor corner = image.pixelColor(4, 4);
        EXPECT_EQ(corner.alpha(), 255);
        // Lightness below 128, the midpoint of 0..255, counts as dark.
        EXPECT_EQ(corner.lightness() < 128, dark);
    }
}

// A picture's view is never shown and no event loop runs, so its layouts only
// know what changed after they were built (the files sheet's list, filled at
// the end of its constructor) if the picture refreshes them itself.
TEST(SnapshotMode, TheFilesSheetShowsItsWholeContent)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    TerminalModel model(defaults);
    BotsStore bots;
    VeskLibrary vesk(defaults); // empty, whatever the shared one holds
    for (const auto scheme : {SnapshotRunner::Scheme::dark, SnapshotRunner::Scheme::light}) {
        SCOPED_TRACE(scheme == SnapshotRunner::Scheme::dark ? "dark" : "light");
        // The callback does nothing. The sheet is built with live set to false.
        FilesSheet sheet(model, bots, [] {}, FilesSheet::Options{.vesk = &vesk, .live = false});
        ASSERT_FALSE(SnapshotRunner::render(&sheet, QSize(780, 760), scheme).isNull());

        VLDesign::VLScroll* viewport = sheet.content();
        QWidget* body = viewport->content();
        QLabel* empty = nullptr;
        // If several visible labels carry the empty-state text, the last one found is kept.
        for (QLabel* label : body->findChildren<QLabel*>())
            if (label->isVisibleTo(&sheet) && label->text() == FilesText::indicatorsEmpty({}))
                empty = label;
        ASSERT_TRUE(empty) << "the empty-state text is in the content";
        // The label's origin is mapped into viewport coordinates, so its rectangle and the
        // viewport's rect are compared in one system.
        const QRect shown(empty->mapTo(viewport, QPoint()), empty->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << "the empty-state text is inside the viewport";
        // A wrapped label at least as tall as heightForWidth needs shows all of its lines.
        EXPECT_GE(empty->height(), empty->heightForWidth(empty->width()));
        for (QAbstractButton* button : body->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(&sheet))
                continue;
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_GE(button->height(), button->sizeHint().height()) << "no button in the content is cut off";
            // geometry().bottom() is the last pixel row, inclusive, so the parent needs bottom() +
            // 1 rows to show the button whole.
            EXPECT_GE(button->parentWidget()->height(), button->geometry().bottom() + 1);
        }
        EXPECT_LE(sheet.height(), FilesSheet::maximumSheetHeight);
    }
}

TEST(SnapshotMode, IconsWinOverASnapshotAndWriteOneLightSheet)
{
    QTemporaryDir root;
    const QString icons = root.filePath("icons");
    const QString shots = root.filePath("shots");
    // The list is argument-style, with the program name first. Both flags are given, and parsing
    // must still succeed.
    const auto request = snapshotRequest({"velmo-terminal", "--snapshot", shots, "--icons", icons});
    ASSERT_TRUE(request);
    SnapshotCaptured out, errors;
    EXPECT_EQ(SnapshotRunner::run(*request, out.file(), errors.file()), 0);
    EXPECT_EQ(out.lines(), QStringList{icons + "/icons.png"});
    // With --icons winning, the snapshot directory is never created.
    EXPECT_FALSE(QDir(shots).exists());
    const QImage sheet(icons + "/icons.png");
    EXPECT_EQ(sheet.size(), QSize(1520, 840));
    // The sheet is centred: white within, clear above it.
    EXPECT_EQ(sheet.pixelColor(760, 840 / 2), QColor(Qt::white));
    EXPECT_EQ(sheet.pixelColor(10, 10).alpha(), 0);
}

TEST(SnapshotMode, ATrailingSlashGivesADoubledSlashAsPrinted)
{
    QTemporaryDir root;
    // A directory ending in a slash. The runner appends "/icons.png" unchanged, hence the doubled
    // slash in the printed path.
    const QString directory = root.path() + "/";
    SnapshotCaptured out, errors;
    EXPECT_EQ(SnapshotRunner::run({SnapshotMode::icons, directory}, out.file(), errors.file()), 0);
    EXPECT_EQ(out.lines(), QStringList{root.path() + "//icons.png"});
}

TEST(SnapshotMode, AnUnwritableDirectoryReportsEveryPictureAndFails)
{
    QTemporaryDir root;
    // A path below a plain file cannot be made, not even by the superuser.
    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString directory = root.filePath("file/pictures");
    SnapshotCaptured out, errors;
    // Status 1, nothing printed on the output stream, and, as checked below, one error line for
    // each of the ten pictures in expectedPaths order.
    EXPECT_EQ(SnapshotRunner::run({SnapshotMode::snapshot, directory}, out.file(), errors.file()), 1);
    EXPECT_EQ(out.lines(), QStringList());
    const QStringList paths = expectedPaths(directory);
    const QStringList lines = errors.lines();
    ASSERT_EQ(lines.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        // The file system's reason follows the path.
        EXPECT_TRUE(lines[i].startsWith("could not write " + paths[i] + ": ")) << lines[i].toStdString();
        // A line strictly longer than the prefix proves the reason after ": " is not empty.
        EXPECT_GT(lines[i].size(), ("could not write " + paths[i] + ": ").size());
    }
}

TEST(SnapshotMode, APictureThatCannotBeWrittenLeavesTheOldFileAndSaysWhy)
{
    QTemporaryDir root;
    const QString path = root.filePath("icons.png");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older picture");
    }
    SnapshotCaptured out, errors;
    QWidget view;
    bool written = true;
    {
        // The limit equals the old file's size, "an older picture" being 16 bytes. The PNG needs
        // more, so its write fails with the system's "File too large". The limit ends with the
        // scope, before the files are read back.
        FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        written = SnapshotRunner::write(&view, QSize(10, 10), SnapshotRunner::Scheme::dark, path, out.file(),
                                        errors.file());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(out.lines(), QStringList());
    EXPECT_EQ(errors.lines(), QStringList{"could not write " + path + ": File too large"});
    EXPECT_EQ(fileBytes(path), "an older picture");
}

TEST(SnapshotMode, APictureThatCannotBeRenderedIsNamedAndNotPrinted)
{
    QTemporaryDir root;
    const QString path = root.filePath("empty.png");
    SnapshotCaptured out, errors;
    QWidget view;
    // A zero size and a null view are both render failures. Each gets a "could not render" line
    // with no reason, and no file is created.
    EXPECT_FALSE(SnapshotRunner::write(&view, QSize(0, 0), SnapshotRunner::Scheme::dark, path, out.file(),
                                       errors.file()));
    EXPECT_FALSE(SnapshotRunner::write(nullptr, QSize(10, 10), SnapshotRunner::Scheme::dark, path, out.file(),
                                       errors.file()));
    EXPECT_EQ(out.lines(), QStringList());
    EXPECT_EQ(errors.lines(), QStringList({"could not render " + path, "could not render " + path}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SnapshotMode, TheRealProgramRendersWithoutADisplayAndEnds)
{
    QTemporaryDir root;
    const QString directory = root.filePath("set");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With every display variable and QT_QPA_PLATFORM removed, the program has to find a way to
    // render on its own.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(VELMO_TERMINAL_PATH, {"--snapshot", directory});
    // 120000 ms is a two-minute limit for the whole set.
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // On failure, the program's error output is shown with the assertion.
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              expectedPaths(directory));

    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The same QProcess is reused now that the first run has finished. The icon directory lies
    // below a plain file, so it cannot be made and the run must end with status 1.
    program.start(VELMO_TERMINAL_PATH, {"--icons", root.filePath("file/sub")});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("could not write " + root.filePath("file/sub").toUtf8() +
                                                        "/icons.png: "));
}

TEST(TerminalPreview, AFixedLayoutOfTheBarAndThreeCards)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath("defaults.json"));
    TerminalModel model(defaults);
    sample::fillSampleModel(model);
    BotsStore bots;
    chart::ChartViewModel chart(defaults);
    TerminalPreview preview(model, defaults, bots, PanelTab::history, chart);
    // The widget is never shown, so activate() makes the layout place the cards synchronously.
    preview.resize(1380, 860);
    preview.layout()->activate();
    EXPECT_EQ(preview.tab(), PanelTab::history);
    // Cards start 34 + 9 = 43 pixels down and 9 in. The watch card is 220 wide and 860 - 34 - 18 =
    // 808 tall.
    EXPECT_EQ(preview.watchCard()->geometry(), QRect(9, 34 + 9, 220, 860 - 34 - 18));
    // The chart card sits at x = 9 + 220 + 6 = 235 and is 1380 - 18 - 226 = 1136 wide. It is 808 -
    // 6 - 160 = 642 tall, so 43 + 642 + 6 + 160 reaches row 850.
    EXPECT_EQ(preview.chartCard()->geometry(), QRect(9 + 220 + 6, 43, 1380 - 18 - 226, 860 - 34 - 18 - 6 - 160));
    // Row 850 is 860 - 9 - 1: bottom() is inclusive, and a 9-pixel margin is below it.
    EXPECT_EQ(preview.panelCard()->geometry().bottom(), 860 - 9 - 1);
    EXPECT_EQ(preview.panelCard()->height(), 160);
}

TEST(TerminalPreview, TheSampleLogoIsNeverFetchedForAPicture)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath("defaults.json"));
    TerminalModel model(defaults);
    sample::fillSampleModel(model);
    BotsStore bots;
    chart::ChartViewModel chart(defaults);
    TerminalPreview preview(model, defaults, bots, PanelTab::trade, chart);
    {
        QWidget frame;
        VLDesign::Env::palette.set(&frame, TerminalTheme::dark());
        preview.setParent(&frame);
        EXPECT_TRUE(preview.chartPane()->isDark()) << "the chart follows the palette it is framed with";
        // Unparenting before the frame's scope ends matters: destroying a QWidget deletes its
        // children, and that would take the preview with it.
        preview.setParent(nullptr);
    }
    const QImage image = SnapshotRunner::render(&preview, QSize(1380, 860), SnapshotRunner::Scheme::dark);
    ASSERT_FALSE(image.isNull());
    // The picture is rendered at device pixel ratio 2.
    EXPECT_EQ(image.devicePixelRatio(), 2);
    const QString logo = sample::sampleLogoAddress();
    // The cache is neither loading nor failed for the sample logo, so rendering started no fetch
    // of it.
    EXPECT_FALSE(BrokerLogoCache::shared().isLoading(logo));
    EXPECT_FALSE(BrokerLogoCache::shared().hasFailed(logo));
}

// 33 glyphs at eight per row make four full rows plus one glyph. The height is five rows of 46,
// four gaps of 10, and 14 above and below.
TEST(IconSheet, ThirtyThreeGlyphsInFiveRowsOfEight)
{
    IconSheet sheet;
    EXPECT_EQ(sheet.size(), QSize(760, 5 * 46 + 4 * 10 + 28));
    ASSERT_EQ(sheet.icons().size(), 33u);
    EXPECT_EQ(sheet.icons().front().first, "plus");
    EXPECT_EQ(sheet.icons()[15].first, "export");
    EXPECT_EQ(sheet.icons()[15].second, &VLDesign::WebIcons::export_);
    EXPECT_EQ(sheet.icons().back().first, "bot");
    for (const auto& [name, glyph] : sheet.icons()) {
        // None of these three glyphs is in the sheet.
        EXPECT_NE(glyph, &VLDesign::WebIcons::files);
        EXPECT_NE(glyph, &VLDesign::WebIcons::range);
        EXPECT_NE(glyph, &VLDesign::WebIcons::hollow);
    }
    // Cells are 88 wide with a 92-pixel column pitch. Cell 7 ends at 14 + 7 * 92 + 88 = 746. Cell
    // 32 is row 4, column 0, at y = 14 + 4 * 56 = 238.
    EXPECT_EQ(IconSheet::cellRect(0, 760), QRectF(14, 14, 88, 46));
    EXPECT_EQ(IconSheet::cellRect(7, 760).right(), 760 - 14);
    EXPECT_EQ(IconSheet::cellRect(32, 760), QRectF(14, 14 + 4 * 56, 88, 46));
}
