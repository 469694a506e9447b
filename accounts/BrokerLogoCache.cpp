/*
 * Keeps broker logos, each decoded once per logo string and shared by every view. image() is the
 * entry point: a hit returns the stored image, and a miss calls load(). load() decodes a data URL
 * in place or starts fetch(), whose finished handler passes the bytes to fetched(). Both routes
 * end in store(), which clears any failure and emits imageReady, or in fail(), which records a
 * retry deadline. m_inFlight and m_failures stop load() from starting again for a string that is
 * loading or backing off.
 */
#include "accounts/BrokerLogoCache.h"

#include "core/APIClient.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace velmo {

namespace {

// Bitmap formats only: a vector logo (SVG) would run a parser of its own on
// untrusted markup, and shows the letter instead.
bool isBitmapFormat(const QByteArray& format)
{
    // Checked against the lower-cased format name that QImageReader reports for the content.
    static const QByteArray kFormats[] = {"png", "jpeg", "jpg", "gif", "webp", "bmp", "ico"};
    return std::find(std::begin(kFormats), std::end(kFormats), format.toLower()) != std::end(kFormats);
}

QString defaultHostText()
{
    QString host = APIClient::defaultBaseURL().toString();
    // Trailing slashes are cut so address() can join with exactly one "/": host "H/" becomes "H".
    while (host.endsWith(u'/'))
        host.chop(1);
    return host;
}

} // namespace

BrokerLogoCache& BrokerLogoCache::shared()
{
    // Never destroyed: a fetch may still run while the process ends.
    static auto* cache = new BrokerLogoCache;
    return *cache;
}

BrokerLogoCache::BrokerLogoCache(QObject* parent) : QObject(parent), m_host(defaultHostText()) {}

BrokerLogoCache::~BrokerLogoCache() = default;

QImage BrokerLogoCache::image(const std::optional<QString>& logo)
{
    if (!logo || logo->isEmpty())
        return {};
    const auto found = m_images.constFind(*logo);
    if (found != m_images.constEnd())
        return *found;
    // load() decodes a data URL on the spot, so this lookup can already find it. A web fetch or a
    // failure leaves the result null.
    load(*logo);
    return m_images.value(*logo);
}

QImage BrokerLogoCache::imageAtHand(const std::optional<QString>& logo)
{
    // For anything but a data URL, only a stored image is returned and nothing is loaded. Data
    // URLs go through image(), since decoding them needs no network.
    if (!logo || !logo->startsWith(QLatin1String("data:")))
        return m_images.value(logo.value_or(QString()));
    return image(logo);
}

std::optional<QUrl> BrokerLogoCache::address(const QString& logo, const QString& host)
{
    QString text;
    // The "http" prefix also covers "https". With host H, both "/a.png" and "a.png" become
    // "H/a.png".
    if (logo.startsWith(QLatin1String("http")))
        text = logo;
    else if (logo.startsWith(u'/'))
        text = host + logo;
    else
        text = host + u'/' + logo;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !isFetchable(url))
        return std::nullopt;
    return url;
}

bool BrokerLogoCache::isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

std::optional<QByteArray> BrokerLogoCache::dataBytes(const QString& logo)
{
    const qsizetype comma = logo.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray text = QStringView(logo).mid(comma + 1).toLatin1();
    // Latin-1 turns characters beyond it into '?', which the alphabet refuses.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

void BrokerLogoCache::load(const QString& logo)
{
    // A string that is already loading, or still inside its back-off, starts nothing, so repaints
    // that keep calling image() add no fetches.
    if (m_inFlight.contains(logo))
        return;
    const auto failure = m_failures.constFind(logo);
    if (failure != m_failures.constEnd() && !failure->retryAt.hasExpired())
        return;

    if (logo.startsWith(QLatin1String("data:"))) {
        // Base64 of the byte limit, with room for the media type.
        const std::optional<QByteArray> bytes =
            logo.size() <= kMaxBytes / 3 * 4 + 1024 ? dataBytes(logo) : std::nullopt;
        const QImage image = bytes ? decode(*bytes) : QImage();
        if (image.isNull())
            fail(logo, true);
        else
            store(logo, image);
        return;
    }
    const std::optional<QUrl> url = address(logo, m_host);
    if (!url) {
        fail(logo, true);
        return;
    }
    fetch(logo, *url);
}

void BrokerLogoCache::fetch(const QString& logo, const QUrl& url)
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setTransferTimeout(kFetchTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    m_inFlight.insert(logo);
    QNetworkReply* reply = m_network->get(request);
    // Stop as soon as the reply says or shows it is too big.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, logo] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::optional<QByteArray> bytes;
        if (reply->error() == QNetworkReply::NoError && status == 200) {
            // Reading one byte past the limit lets a body of exactly kMaxBytes pass, while a
            // larger one is caught and dropped.
            QByteArray body = reply->read(kMaxBytes + 1);
            if (body.size() <= kMaxBytes)
                bytes = std::move(body);
        }
        fetched(logo, std::move(bytes));
    });
}

void BrokerLogoCache::fetched(const QString& logo, std::optional<QByteArray> bytes)
{
    // Removed from m_inFlight first, so that from here on only m_failures or m_images decides what
    // load() does next.
    m_inFlight.remove(logo);
    const QImage image = bytes ? decode(*bytes) : QImage();
    if (image.isNull())
        fail(logo, false);
    else
        store(logo, image);
}

QImage BrokerLogoCache::decode(const QByteArray& bytes)
{
    ++m_decodes;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || !isBitmapFormat(reader.format()))
        return {};
    const QSize size = reader.size();
    // The dimensions come from the header before any pixel is decoded.
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    // A GIF's frame header can be small while its screen, which the decoded image takes, is
    // not: the memory is bounded before reading and the result's size checked after.
    reader.setAllocationLimit(int(qint64(kMaxSide) * kMaxSide * 4 / (1024 * 1024)));
    QImage image;
    if (!reader.read(&image) || image.width() > kMaxSide || image.height() > kMaxSide)
        return {};
    return image;
}

void BrokerLogoCache::store(const QString& logo, const QImage& image)
{
    m_failures.remove(logo);
    m_images.insert(logo, image);
    emit imageReady(logo);
}

void BrokerLogoCache::fail(const QString& logo, bool forGood)
{
    Failure& failure = m_failures[logo];
    ++failure.attempts;
    if (forGood) {
        failure.retryAt = QDeadlineTimer(QDeadlineTimer::Forever);
        return;
    }
    // The wait doubles from 30 seconds: attempt 1 waits 30,000 ms, attempt 2 waits 60,000 and
    // attempt 3 waits 120,000. Attempt 6 would wait 960,000 and is capped at 900,000. The shift
    // stops at 10, so it stays small for any attempt count.
    const int shift = std::min(failure.attempts - 1, 10);
    const qint64 delay = std::min<qint64>(qint64(kFirstRetryMs) << shift, kLongestRetryMs);
    failure.retryAt = QDeadlineTimer(delay);
}

} // namespace velmo
