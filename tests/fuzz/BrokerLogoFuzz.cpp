// Broker logos arrive as "data:" URLs in untrusted replies: any bytes, as the
// URL text or as the image inside it, decode to an image or to a remembered
// failure, never a crash.
#include "accounts/BrokerLogoCache.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using velmo::BrokerLogoCache;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    BrokerLogoCache cache;
    // The bytes as the image of a data URL, then as the URL's own text.
    const QString logo = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    const QImage image = cache.image(logo);
    if (image.isNull() != cache.hasFailed(logo))
        std::abort();
    if (!image.isNull() && (image.width() > BrokerLogoCache::kMaxSide || image.height() > BrokerLogoCache::kMaxSide))
        std::abort();
    const QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QLatin1String("data:")))
        (void)cache.image(text);
    (void)BrokerLogoCache::dataBytes(text);
    return 0;
}
