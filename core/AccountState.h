#pragma once
// One trading account as the platform reports it: the complete picture that
// every account-state reply and trading reply carries. Decode-only; each
// fromJson throws DecodingError, and one bad element fails the whole state.
#include "core/FlexibleDate.h"
#include "core/MarketRecords.h"

#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

struct AccountInfo {
    QString login;
    QString name;
    QString currency;
    double leverage = 0; // 100 means 1:100
    std::optional<double> chosenLeverage;
    double balance = 0;
    std::optional<QString> group;
    std::optional<bool> swapFree;
    std::optional<QString> brokerName;
    std::optional<QString> brokerLogo;
    std::optional<bool> copytradingEnabled;
    std::optional<QString> serverName;
    std::optional<QString> serverType;

    static AccountInfo fromJson(const nlohmann::json& value);
    bool operator==(const AccountInfo&) const = default;
};

// The money figures; all computed by the server, never derived here.
struct Snapshot {
    double balance = 0;
    double floating = 0;
    double usedMargin = 0;
    double equity = 0;
    double freeMargin = 0;
    double level = 0; // percent

    static Snapshot fromJson(const nlohmann::json& value);
    bool operator==(const Snapshot&) const = default;
};

struct Position {
    std::int64_t id = 0;
    QString symbol;
    QString side; // "buy" or "sell"
    double volume = 0;
    double openPrice = 0;
    std::optional<double> sl;
    std::optional<double> tp;
    std::optional<std::vector<TpLevel>> tps;
    std::optional<double> trailDistance;
    double commission = 0;
    std::int64_t openedAt = 0; // epoch ms
    double pnl = 0;
    double swap = 0;
    bool stale = false;
    std::optional<double> moneyPerUnit;
    std::optional<std::int64_t> magic;
    std::optional<QString> botInstanceId;
    std::optional<QString> comment;

    static Position fromJson(const nlohmann::json& value);
    bool operator==(const Position&) const = default;
};

struct PendingOrder {
    std::int64_t id = 0;
    QString symbol;
    QString side; // "buy" or "sell"
    QString kind; // "limit" or "stop"
    double volume = 0;
    double price = 0;
    std::optional<double> sl;
    std::optional<double> tp;
    std::optional<std::vector<TpLevel>> tps;
    std::optional<std::int64_t> magic;
    std::optional<QString> botInstanceId;
    std::optional<QString> comment;

    static PendingOrder fromJson(const nlohmann::json& value);
    bool operator==(const PendingOrder&) const = default;
};

// A closed trade.
struct Deal {
    std::int64_t id = 0;
    QString symbol;
    QString side; // the side of the position that was closed
    double volume = 0;
    double openPrice = 0;
    double closePrice = 0;
    double commission = 0;
    double swap = 0;
    double pnl = 0;
    QString reason;
    std::int64_t closedAt = 0; // epoch ms
    std::optional<std::int64_t> openedAt;
    std::optional<std::int64_t> magic;
    std::optional<QString> botInstanceId;
    std::optional<QString> comment;

    static Deal fromJson(const nlohmann::json& value);
    // The close reason as the history shows it: "Stop Loss", "Manual Close", ...
    // and any code outside the known ones in title case.
    QString reasonLabel() const;
    bool operator==(const Deal&) const = default;
};

// A balance operation.
struct CashOp {
    std::int64_t id = 0;
    QString type;
    double amount = 0; // >= 0 deposit, < 0 withdrawal
    std::optional<QString> note;
    std::optional<FlexibleDate> at;

    static CashOp fromJson(const nlohmann::json& value);
    bool operator==(const CashOp&) const = default;
};

struct CancelledOrder {
    std::int64_t id = 0;
    QString symbol;
    QString side;
    QString kind;
    double volume = 0;
    double price = 0;
    QString reason; // "margin": cancelled for insufficient margin
    std::optional<FlexibleDate> at;

    static CancelledOrder fromJson(const nlohmann::json& value);
    bool operator==(const CancelledOrder&) const = default;
};

// The full account reply. No identity and no equality.
struct AccountState {
    AccountInfo account;
    Snapshot snapshot;
    std::vector<Position> positions;
    std::vector<PendingOrder> pending;
    std::vector<Deal> history;
    std::vector<CashOp> operations;
    std::optional<std::vector<CancelledOrder>> orderHistory;
    QHash<QString, Quote> quotes;
    std::vector<SymbolSpec> symbols;
    std::vector<Alert> alerts;
    std::optional<double> serverTime; // epoch ms

    static AccountState fromJson(const nlohmann::json& value);
};

// Title case as the history uses it: words are split at spaces, tabs and
// line breaks only; each gets its first character upper-cased, the rest lower-cased.
QString titleCased(const QString& text);

size_t qHash(const AccountInfo& a, size_t seed = 0);
size_t qHash(const Snapshot& s, size_t seed = 0);
size_t qHash(const Position& p, size_t seed = 0);
size_t qHash(const PendingOrder& o, size_t seed = 0);
size_t qHash(const Deal& d, size_t seed = 0);
size_t qHash(const CashOp& c, size_t seed = 0);
size_t qHash(const CancelledOrder& c, size_t seed = 0);

} // namespace velmo
