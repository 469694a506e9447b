/*
 * Picks the reachability source once. The first current() call tries to load a platform backend
 * with the reachability feature and wraps its instance. Later calls return that result, null
 * included, without probing again. setCurrent() replaces the source, and a null replacement clears
 * probed so that the next current() probes the platform again.
 */
#include "core/Reachability.h"

#include <QNetworkInformation>
#include <QPointer>

namespace velmo {

namespace {

class PlatformReachability final : public ReachabilitySource {
public:
    explicit PlatformReachability(QNetworkInformation* info)
        : m_info(info)
    {
        connect(info, &QNetworkInformation::reachabilityChanged, this, &ReachabilitySource::reachabilityChanged);
    }

    bool isDisconnected() const override
    {
        return m_info && m_info->reachability() == QNetworkInformation::Reachability::Disconnected;
    }

private:
    // Weak: once the backend instance is destroyed, isDisconnected() reads false instead of
    // touching a dangling pointer.
    QPointer<QNetworkInformation> m_info;
};

struct Current {
    std::unique_ptr<ReachabilitySource> source;
    bool probed = false;
};

Current& current()
{
    static Current c;
    return c;
}

} // namespace

ReachabilitySource* ReachabilitySource::current()
{
    Current& c = velmo::current();
    if (!c.probed) {
        c.probed = true;
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            if (QNetworkInformation* info = QNetworkInformation::instance())
                c.source = std::make_unique<PlatformReachability>(info);
        }
    }
    return c.source.get();
}

void ReachabilitySource::setCurrent(std::unique_ptr<ReachabilitySource> source)
{
    Current& c = velmo::current();
    c.source = std::move(source);
    c.probed = c.source != nullptr;
}

} // namespace velmo
