#pragma once
// Installs account states and instruments the way a trading reply does: the
// account model has no public setter for its lists.
#include "core/AccountState.h"
#include "core/TerminalModel.h"

#include <vector>

namespace velmo::test {

inline QCoro::Task<AccountState> answered(AccountState state) { co_return state; }

// Installs `state` as a trading reply answered at once would: synchronously,
// in the current session.
inline void install(TerminalModel& model, AccountState state)
{
    model.installReply(answered(std::move(state)));
}

inline void installSymbols(TerminalModel& model, std::vector<SymbolSpec> symbols)
{
    AccountState state;
    state.symbols = std::move(symbols);
    install(model, std::move(state));
}

} // namespace velmo::test

namespace velmo::test {

// Makes the watch list exactly `symbols` through the trader's own operations.
inline void replaceWatchlist(TerminalModel& model, const QStringList& symbols)
{
    for (const QString& symbol : QStringList(model.watchlist()))
        model.removeFromWatchlist(symbol);
    for (const QString& symbol : symbols)
        model.addToWatchlist(symbol);
}

} // namespace velmo::test
