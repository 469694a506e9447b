#pragma once
// What an awaited request acts on, captured before the await and checked when
// it resumes. Between the two the trader may have signed out, switched
// account, symbol or timeframe, selected another record, or closed the sheet
// that asked; a reply for a world that has moved on is dropped, never
// installed into the one that replaced it.
//
//     AwaitScope scope;
//     scope.alive(this).session(model).same([this] { return m_selectedId; });
//     auto reply = co_await request();
//     if (!scope.current())
//         co_return;
//
// Each check costs one call on resumption; nothing is watched in between.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace velmo {

class TerminalModel;

// A counter for "the latest request wins": each request takes a ticket, and a
// reply acts only while its ticket is still the newest one issued.
class RequestCounter {
public:
    std::uint64_t next() { return ++m_latest; }
    // Makes every ticket issued so far stale (a reset, a sign-out).
    void invalidate() { ++m_latest; }
    bool isLatest(std::uint64_t ticket) const { return ticket == m_latest; }
    std::uint64_t latest() const { return m_latest; }

private:
    std::uint64_t m_latest = 0;
};

class AwaitScope {
public:
    AwaitScope() = default;

    // The object stays alive (a view, a sheet, a store).
    AwaitScope& alive(const QObject* object)
    {
        m_checks.push_back([p = QPointer<const QObject>(object)] { return !p.isNull(); });
        return *this;
    }

    // The model's session is the one the request was sent in (no sign-out,
    // expiry, restore or account switch since). Also holds the model alive.
    AwaitScope& session(const TerminalModel* model);

    // `read()` gives the same value on resumption as now: a selected id, a
    // symbol and timeframe, the sheet on show.
    template <class Read>
    AwaitScope& same(Read read)
    {
        m_checks.push_back([read, was = read()]() mutable { return read() == was; });
        return *this;
    }

    // The ticket taken now is still the newest one `counter` has issued. The
    // counter must outlive the scope's checks (hold the owner with alive()
    // first: checks run in order and stop at the first that fails).
    AwaitScope& latest(RequestCounter& counter)
    {
        m_checks.push_back([&counter, ticket = counter.next()] { return counter.isLatest(ticket); });
        return *this;
    }

    // Any other condition.
    AwaitScope& when(std::function<bool()> check)
    {
        m_checks.push_back(std::move(check));
        return *this;
    }

    // True while everything captured still holds; checks run in the order given.
    bool current() const
    {
        for (const auto& check : m_checks)
            if (!check())
                return false;
        return true;
    }

private:
    std::vector<std::function<bool()>> m_checks;
};

} // namespace velmo
