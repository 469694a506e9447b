// Work asked for several times in one turn of the event loop runs once, after
// the turn; one done at once stands for the one asked for; an owner that goes
// first takes its run with it.
#include "core/EndOfTurn.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmo {
namespace {

struct Owner : QObject {
    std::vector<const char*>& log;
    EndOfTurn later{*this, [this] { log.push_back("work"); }};
    explicit Owner(std::vector<const char*>& into) : log(into) {}
};

TEST(EndOfTurnTest, OnceAfterTheTurnWhateverAskedForIt)
{
    std::vector<const char*> log;
    Owner owner(log);
    // Asked for three times, with something else posted between the asks.
    owner.later.request();
    QMetaObject::invokeMethod(&owner, [&] { log.push_back("posted"); }, Qt::QueuedConnection);
    owner.later.request();
    owner.later.request();
    EXPECT_TRUE(owner.later.requested());
    EXPECT_TRUE(log.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<const char*>{"work", "posted"}));
    EXPECT_FALSE(owner.later.requested());

    // Done at once: the run asked for before is done with it, one asked for
    // after still comes.
    log.clear();
    owner.later.request();
    owner.later.runNow();
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<const char*>{"work"}));
    owner.later.runNow();
    owner.later.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<const char*>{"work", "work", "work"}));

    // The owner goes with its run asked for.
    log.clear();
    {
        auto doomed = std::make_unique<Owner>(log);
        doomed->later.request();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace velmo
