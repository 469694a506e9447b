/*
 * Builds every font in the kit through Font::system, which picks Inter or the monospace family and
 * turns design points into a Qt point size using the DPI from logicalDpi. The text-style accessors
 * each build one such font on first use. monospacedDigit swaps in the tabular family once its
 * resource faces are registered, which happens at most once per process. logicalDpi keeps its last
 * reading in an atomic, so threads other than the application's reuse what that thread read.
 * fitted shrinks a font step by step until a text fits a width.
 */
#include "design/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <atomic>

#include <algorithm>

// The derived faces, built into the library as resources.
static void initTabularFaces()
{
    Q_INIT_RESOURCE(velmo_tabular_faces);
}

namespace VLDesign {

namespace {

constexpr auto textFamily = "Inter";
constexpr auto codeFamily = "DejaVu Sans Mono";

// Registers the tabular faces once per application.
bool loadTabularFaces()
{
    // The lambda runs once, on the first call. If no application object exists yet, it returns
    // false, and that false is kept for every later call.
    static bool loaded = [] {
        if (!QGuiApplication::instance())
            return false;
        initTabularFaces();
        bool any = false;
        // A face that fails gives -1 from addApplicationFont. The call comes before `|| any`, so
        // every weight is still tried after one has succeeded. One loaded weight is enough to
        // count as success.
        for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"})
            any = QFontDatabase::addApplicationFont(QStringLiteral(":/velmo/fonts/InterTabular-%1.otf")
                                                        .arg(QLatin1String(weight)))
                      >= 0
                  || any;
        return any;
    }();
    return loaded;
}

// The last DPI the window's thread read.
std::atomic<qreal> g_logicalDpi{96.0};

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // The window's thread is the thread the application object lives in. With no application
    // object, no thread counts as the window's thread.
    return app && QThread::currentThread() == app->thread();
}

} // namespace

qreal Font::logicalDpi()
{
    // The screens belong to the window's thread; the others take what it read.
    if (onWindowThread()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
        // A missing screen, or a reading of zero or less, stores 96 instead.
        g_logicalDpi.store(dpi > 0 ? dpi : 96.0, std::memory_order_relaxed);
    }
    return g_logicalDpi.load(std::memory_order_relaxed);
}

QFont Font::system(qreal points, std::optional<QFont::Weight> weight, Design design)
{
    QFont font;
    if (design == Design::monospaced) {
        font.setFamilies({codeFamily});
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    } else {
        font.setFamilies({textFamily});
        font.setStyleHint(QFont::SansSerif);
    }
    // Example: 12.5 design points at 96 DPI gives 12.5 × 72 / 96 = 9.375 pt, which Qt renders as
    // 12.5 px. A size of zero or less becomes 1 pt.
    font.setPointSizeF(points > 0 ? points * 72.0 / logicalDpi() : 1.0);
    font.setWeight(weight.value_or(QFont::Normal));
    return font;
}

QFont Font::monospacedDigit(QFont font)
{
    // A fixed-pitch font already has digits of equal width. If the tabular faces could not be
    // loaded, the font comes back unchanged.
    if (!font.fixedPitch() && loadTabularFaces())
        font.setFamilies({QString::fromLatin1(Font::tabularFamily)});
    return font;
}

bool Font::tabularFacesLoaded()
{
    return loadTabularFaces();
}

qreal Font::points(const QFont& font)
{
    // pixelSize() is -1 for a font sized in points, so only a font set in pixels takes this
    // branch.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // This is the inverse of the conversion in system(): 9.375 × 96 / 72 = 12.5.
    return font.pointSizeF() * logicalDpi() / 72.0;
}

QFont Font::fitted(const QFont& font, const QString& text, qreal width, qreal minimumScale)
{
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // Empty text measures 0 and is returned unchanged. This also keeps the division below from
    // using zero.
    if (natural <= width || natural <= 0)
        return font;
    QFont scaled = font;
    qreal scale = std::max(minimumScale, width / natural);
    // Measured at each size tried, not scaled by the ratio alone: advances
    // are rounded at small sizes, so the ratio's size can still come out a
    // pixel too wide and get cut.
    for (;;) {
        scaled.setPointSizeF(font.pointSizeF() * scale);
        const qreal measured = QFontMetricsF(scaled).horizontalAdvance(text);
        if (measured <= width || scale <= minimumScale)
            return scaled;
        // Each try drops the scale by at least 0.01 and never below minimumScale, so the loop
        // ends. Example: width 100 measuring 110 at scale 0.9 gives min(0.818, 0.89) = 0.818.
        scale = std::max(minimumScale, std::min(scale * width / measured, scale - 0.01));
    }
}

// Each accessor holds a function-local static built on its first call. Its size keeps the DPI read
// at that moment.
#define VL_FONT_TOKEN(name, ...)                             \
    const QFont& Font::name()                                \
    {                                                        \
        static const QFont font = Font::system(__VA_ARGS__); \
        return font;                                         \
    }

VL_FONT_TOKEN(vlDisplay, 20, QFont::Bold)
VL_FONT_TOKEN(vlTitle, 15, QFont::DemiBold)
VL_FONT_TOKEN(vlHeading, 13, QFont::DemiBold)
VL_FONT_TOKEN(vlModalTitle, 12.5, QFont::Bold)
VL_FONT_TOKEN(vlBody, 12.5)
VL_FONT_TOKEN(vlBodyStrong, 12.5, QFont::DemiBold)
VL_FONT_TOKEN(vlControl, 11.5)
VL_FONT_TOKEN(vlControlStrong, 11.5, QFont::Bold)
VL_FONT_TOKEN(vlTable, 11.5)
VL_FONT_TOKEN(vlTableStrong, 11.5, QFont::Bold)
VL_FONT_TOKEN(vlColumn, 10.5, QFont::DemiBold)
VL_FONT_TOKEN(vlCaption, 11)
VL_FONT_TOKEN(vlLabel, 11, QFont::DemiBold)
VL_FONT_TOKEN(vlMicro, 10, QFont::Bold)
VL_FONT_TOKEN(vlToast, 13.5, QFont::Bold)
VL_FONT_TOKEN(vlCode, 12.5, std::nullopt, Design::monospaced)
VL_FONT_TOKEN(vlCodeSmall, 11.5, std::nullopt, Design::monospaced)

#undef VL_FONT_TOKEN

} // namespace VLDesign
