#pragma once
// Whether the computer is known to be offline, so requests wait for the
// network to come back instead of failing at once. The platform's network
// information answers where the system offers a backend for it; without one
// there is no source and requests go out at once. Tests put their own source
// in place.
#include <QObject>

#include <memory>

namespace velmo {

class ReachabilitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True only while the source knows there is no network at all.
    virtual bool isDisconnected() const = 0;

    // The source requests consult; null without one. Main thread only.
    static ReachabilitySource* current();
    // Replaces the source; null goes back to the platform's own.
    static void setCurrent(std::unique_ptr<ReachabilitySource> source);

Q_SIGNALS:
    void reachabilityChanged();
};

} // namespace velmo
