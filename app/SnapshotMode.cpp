#include "app/SnapshotMode.h"

#include "accounts/SignInView.h"
#include "app/PreviewViews.h"
#include "app/SampleData.h"
#include "app/TerminalBackdrop.h"
#include "app/TerminalTheme.h"
#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartMenusPreview.h"
#include "bots/ui/FilesSheet.h"
#include "bots/BotsStore.h"
#include "core/Defaults.h"
#include "core/SaveFile.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

namespace velmo::terminal {

namespace {

void writeLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// The view is never shown and no event loop runs, so the layout requests its
// widgets post when they change are never handled: layouts keep the hints
// their children had before (an empty list, a row before its button grew).
// Refresh them bottom-up, as handling those requests would.
void settleLayouts(QWidget* widget)
{
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (childWidget && !childWidget->isWindow())
            settleLayouts(childWidget);
    }
    if (QLayout* layout = widget->layout())
        layout->invalidate();
    widget->updateGeometry();
}

} // namespace

const std::array<SnapshotRunner::Piece, 5>& SnapshotRunner::pieces()
{
    static const std::array<Piece, 5> list{{{"/sign-in-", {480, 700}},
                                            {"/terminal-", {1380, 860}},
                                            {"/bots-", {1380, 860}},
                                            {"/files-", {780, 760}},
                                            {"/menus-", {680, 500}}}};
    return list;
}

void SnapshotRunner::runIfAsked(const QStringList& arguments)
{
    const std::optional<SnapshotRequest> request = snapshotRequest(arguments);
    if (!request)
        return;
    const int status = run(*request);
    std::fflush(stdout);
    std::fflush(stderr);
    // Everything the run made is gone; the application's own objects are
    // left as they are, as no window or event loop ever ran.
    std::_Exit(status);
}

int SnapshotRunner::run(const SnapshotRequest& request, std::FILE* out, std::FILE* errors)
{
    // A directory that cannot be made shows in the writes that follow.
    QDir().mkpath(request.directory);
    const int status = request.mode == SnapshotMode::icons ? runIcons(request.directory, out, errors)
                                                           : runSnapshot(request.directory, out, errors);
    std::fflush(out);
    std::fflush(errors);
    return status;
}

QImage SnapshotRunner::render(QWidget* view, QSize size, Scheme scheme, Canvas canvas)
{
    if (!view || size.isEmpty())
        return {};
    // A sheet smaller than its picture stands on the window backdrop of its
    // scheme, as it does in the window, rather than on a bare canvas.
    const std::unique_ptr<QWidget> frame(canvas == Canvas::backdrop
                                             ? static_cast<QWidget*>(new TerminalBackdrop(scheme == Scheme::dark))
                                             : new QWidget);
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->setFixedSize(size);
    VLDesign::Env::palette.set(frame.get(), scheme == Scheme::dark ? TerminalTheme::dark() : TerminalTheme::light());
    VLDesign::Env::snapshotMode.set(frame.get(), true);
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    const QSize most = view->maximumSize();
    const bool fixed = most.width() < size.width() || most.height() < size.height();
    layout->addWidget(view, 1, fixed ? Qt::AlignCenter : Qt::Alignment());

    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        view->setParent(nullptr);
        return {};
    }
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    settleLayouts(frame.get());
    frame->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The caller owns the view.
    view->setParent(nullptr);
    return image;
}

bool SnapshotRunner::write(QWidget* view, QSize size, Scheme scheme, const QString& path, std::FILE* out,
                           std::FILE* errors, Canvas canvas)
{
    const QImage image = render(view, size, scheme, canvas);
    const QByteArray png = image.isNull() ? QByteArray() : pngBytes(image);
    if (png.isEmpty()) {
        writeLine(errors, QStringLiteral("could not render ") + path);
        return false;
    }
    if (const std::optional<QString> failure = saveFile(path, png)) {
        writeLine(errors, QStringLiteral("could not write ") + path + QStringLiteral(": ") + *failure);
        return false;
    }
    writeLine(out, path);
    return true;
}

int SnapshotRunner::runIcons(const QString& directory, std::FILE* out, std::FILE* errors)
{
    IconSheet sheet;
    return write(&sheet, kIconSheetSize, Scheme::light, directory + QStringLiteral("/icons.png"), out, errors,
                 Canvas::clear)
               ? 0
               : 1;
}

int SnapshotRunner::runSnapshot(const QString& directory, std::FILE* out, std::FILE* errors)
{
    // Saved chart settings and sizes stay out of the pictures: this run's
    // models read and write a folder of their own.
    QTemporaryDir settingsFolder;
    Defaults defaults(settingsFolder.isValid() ? settingsFolder.filePath(QStringLiteral("defaults.json")) : QString());
    TerminalModel sampleModel(defaults);
    sample::fillSampleModel(sampleModel, sample::Fixtures::builtIn(), errors);
    BotsStore bots;

    bool allWritten = true;
    for (const Scheme scheme : {Scheme::dark, Scheme::light}) {
        const QString word = scheme == Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const Piece& piece : pieces()) {
            const QString path = directory + QLatin1String(piece.name) + word + QStringLiteral(".png");
            const QString name = QLatin1String(piece.name);
            // Every view is made anew for each file, and goes before its models.
            std::unique_ptr<TerminalModel> signedOut;
            std::unique_ptr<chart::ChartViewModel> chart;
            std::unique_ptr<QWidget> view;
            if (name == QLatin1String("/sign-in-")) {
                signedOut = std::make_unique<TerminalModel>(defaults);
                view = std::make_unique<SignInView>(*signedOut);
            } else if (name == QLatin1String("/terminal-") || name == QLatin1String("/bots-")) {
                chart = std::make_unique<chart::ChartViewModel>(defaults);
                view = std::make_unique<TerminalPreview>(sampleModel, defaults, bots, PanelTab::trade, *chart);
            } else if (name == QLatin1String("/files-")) {
                view = std::make_unique<FilesSheet>(sampleModel, bots, [] {}, FilesSheet::Options{.vesk = nullptr, .live = false});
            } else {
                chart = std::make_unique<chart::ChartViewModel>(defaults);
                view = std::make_unique<chart::ChartMenusPreview>(*chart);
            }
            allWritten = write(view.get(), piece.size, scheme, path, out, errors) && allWritten;
        }
    }
    return allWritten ? 0 : 1;
}

} // namespace velmo::terminal
