#pragma once
// Stand-in for the process-wide broker-logo cache until the accounts module
// replaces it: it keeps only the web host that logo paths are fetched from.
#include <QString>

namespace velmo {

class BrokerLogoCache {
public:
    static BrokerLogoCache& shared();

    const QString& host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }

private:
    QString m_host;
};

inline BrokerLogoCache& BrokerLogoCache::shared()
{
    static BrokerLogoCache cache;
    return cache;
}

} // namespace velmo
