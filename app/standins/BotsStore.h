#pragma once
// Stand-in for the bots store, with exactly the members the shell uses,
// until the bots module (bots/BotsStore.h) replaces it: an empty store that
// sends nothing.
#include <QObject>

#include <QCoroTask>

namespace velmo {

class Transport;

class BotsStore : public QObject {
    Q_OBJECT
public:
    explicit BotsStore(QObject* parent = nullptr);

    void setTransport(Transport* transport) { m_transport = transport; }
    QCoro::Task<> refresh();
    QCoro::Task<> stopAll();
    int runningCount() const { return 0; }

Q_SIGNALS:
    void runningCountChanged();

private:
    Transport* m_transport = nullptr;
};

} // namespace velmo
