#pragma once
// The positive marker after an action that must send or change nothing: a
// request of the test's own to the simulator, answered. What the code under
// test sent before it reaches the simulator first, and a reply written out
// before its own is handled first.
#include "tools/sim-platform/SimPlatform.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrl>

#include <memory>

namespace velmo::test {

// False when no answer came within the hang guard.
[[nodiscard]] inline bool roundTrip(const sim::SimPlatform& sim)
{
    QNetworkAccessManager network;
    const QUrl url(QString::fromStdString(sim.baseUrl() + "/assets/marker"));
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    const bool answered = QTest::qWaitFor([&] { return reply->isFinished(); }, 30000);
    QCoreApplication::sendPostedEvents();
    return answered;
}

} // namespace velmo::test
