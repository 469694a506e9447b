#pragma once
// The one process-wide cache of broker logos, keyed by the logo string as the
// platform sent it: an inline "data:" URL, an absolute web address, or a path
// on the platform's web host. Each string is decoded or fetched once; views
// ask image() while they paint and repaint when imageReady() names their logo.
//
// Logos come from untrusted replies, so a fetch takes only https (plain http
// only on a loopback host), needs status 200, stops at kMaxBytes and
// kFetchTimeoutMs, and an image is decoded only when its format is a bitmap
// one and its dimensions, read first, are within kMaxSide. A failure is
// remembered: a data URL that does not decode is never tried again, a failed
// fetch only after a back-off, so painting never refetches.
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velmo {

class BrokerLogoCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 1 << 20;
    static constexpr int kMaxSide = 2048;
    static constexpr int kFetchTimeoutMs = 15000;
    static constexpr int kFirstRetryMs = 30000;
    static constexpr int kLongestRetryMs = 15 * 60 * 1000;

    // Made on first use on the main thread and kept for the life of the process.
    static BrokerLogoCache& shared();

    // Tests and benchmarks make caches of their own.
    explicit BrokerLogoCache(QObject* parent = nullptr);
    ~BrokerLogoCache() override;

    // The base that relative logo paths are joined to, taken unchanged.
    const QString& host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }

    // The decoded logo, or a null image while there is none; an unknown
    // string starts its loading. A missing or empty string starts nothing.
    QImage image(const std::optional<QString>& logo);
    // As image(), but never starts a web fetch: a still picture shows only
    // what is at hand or decodes in place (a data URL).
    QImage imageAtHand(const std::optional<QString>& logo);

    // Whether a string failed and waits out its back-off (or for good).
    bool hasFailed(const QString& logo) const { return m_failures.contains(logo); }
    bool isLoading(const QString& logo) const { return m_inFlight.contains(logo); }
    // How many images were decoded so far (successes and failures).
    int decodeCount() const { return m_decodes; }

    // The address a logo string is fetched from: strings beginning with
    // "http" as they are, others joined to `host` with one "/". None when it
    // is no valid URL or not a secure one (http only on a loopback host).
    static std::optional<QUrl> address(const QString& logo, const QString& host);
    // Whether a URL may be fetched: https, or http on a loopback host.
    static bool isFetchable(const QUrl& url);
    // The bytes of a "data:" URL: everything after the first comma as strict
    // Base64. None without a comma or on any character outside the alphabet.
    static std::optional<QByteArray> dataBytes(const QString& logo);

Q_SIGNALS:
    // A logo string now has its image.
    void imageReady(const QString& logo);

private:
    struct Failure {
        QDeadlineTimer retryAt; // forever for strings that can never load
        int attempts = 0;
    };

    void load(const QString& logo);
    void fetch(const QString& logo, const QUrl& url);
    void fetched(const QString& logo, std::optional<QByteArray> bytes);
    // The image of untrusted bytes: bitmap formats only, dimensions checked first.
    QImage decode(const QByteArray& bytes);
    void store(const QString& logo, const QImage& image);
    void fail(const QString& logo, bool forGood);

    QString m_host;
    QHash<QString, QImage> m_images;
    QSet<QString> m_inFlight;
    QHash<QString, Failure> m_failures;
    std::unique_ptr<QNetworkAccessManager> m_network;
    int m_decodes = 0;
};

} // namespace velmo
