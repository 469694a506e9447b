// Twenty broker rows whose logos are 40 KB data URLs, painted 1,000 times:
// each logo is decoded once, and every later paint draws the kept image.
#include "accounts/BrokerAvatar.h"
#include "accounts/BrokerLogoCache.h"
#include "design/Theme.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace velmo;

namespace {

// A noisy 94 x 94 picture: a data URL of about 40 KB, since noise does not compress.
QString noisyLogo(unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(94, 94, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = QRgb(random()) | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

void TwentyDataUrlLogosOverAThousandRepaints(benchmark::State& state)
{
    std::vector<QString> logos;
    qint64 bytes = 0;
    for (unsigned i = 0; i < 20; ++i) {
        logos.push_back(noisyLogo(i + 1));
        bytes += logos.back().size();
    }
    const VLDesign::Palette palette = VLDesign::Theme::dark();
    QImage canvas(2 * 400, 2 * 60 * 20, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    int decodes = 0;
    for (auto _ : state) {
        BrokerLogoCache cache;
        for (int repaint = 0; repaint < 1000; ++repaint) {
            QPainter p(&canvas);
            for (int row = 0; row < 20; ++row)
                BrokerAvatar::paint(p, QRectF(12, 11 + 56 * row, 34, 34), QStringLiteral("Broker"), logos[row],
                                    palette, cache);
        }
        decodes = cache.decodeCount();
        if (decodes != 20) {
            state.SkipWithError("each logo must be decoded exactly once");
            break;
        }
    }
    state.counters["decodes"] = decodes;
    state.counters["logoKB"] = double(bytes) / 20 / 1024;
}

} // namespace

BENCHMARK(TwentyDataUrlLogosOverAThousandRepaints)->Unit(benchmark::kMillisecond);
