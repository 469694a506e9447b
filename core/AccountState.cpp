#include "core/AccountState.h"

#include "core/detail/Json.h"
#include "core/detail/RecordHash.h"

namespace velmo {

using detail::optional;
using detail::required;
using detail::requireObject;

AccountInfo AccountInfo::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .login = required<QString>(j, "login"),
        .name = required<QString>(j, "name"),
        .currency = required<QString>(j, "currency"),
        .leverage = required<double>(j, "leverage"),
        .chosenLeverage = optional<double>(j, "chosenLeverage"),
        .balance = required<double>(j, "balance"),
        .group = optional<QString>(j, "group"),
        .swapFree = optional<bool>(j, "swapFree"),
        .brokerName = optional<QString>(j, "brokerName"),
        .brokerLogo = optional<QString>(j, "brokerLogo"),
        .copytradingEnabled = optional<bool>(j, "copytradingEnabled"),
        .serverName = optional<QString>(j, "serverName"),
        .serverType = optional<QString>(j, "serverType"),
    };
}

Snapshot Snapshot::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .balance = required<double>(j, "balance"),
        .floating = required<double>(j, "floating"),
        .usedMargin = required<double>(j, "usedMargin"),
        .equity = required<double>(j, "equity"),
        .freeMargin = required<double>(j, "freeMargin"),
        .level = required<double>(j, "level"),
    };
}

Position Position::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .id = required<std::int64_t>(j, "id"),
        .symbol = required<QString>(j, "symbol"),
        .side = required<QString>(j, "side"),
        .volume = required<double>(j, "volume"),
        .openPrice = required<double>(j, "openPrice"),
        .sl = optional<double>(j, "sl"),
        .tp = optional<double>(j, "tp"),
        .tps = optional<std::vector<TpLevel>>(j, "tps"),
        .trailDistance = optional<double>(j, "trailDistance"),
        .commission = required<double>(j, "commission"),
        .openedAt = required<std::int64_t>(j, "openedAt"),
        .pnl = required<double>(j, "pnl"),
        .swap = required<double>(j, "swap"),
        .stale = required<bool>(j, "stale"),
        .moneyPerUnit = optional<double>(j, "moneyPerUnit"),
        .magic = optional<std::int64_t>(j, "magic"),
        .botInstanceId = optional<QString>(j, "botInstanceId"),
        .comment = optional<QString>(j, "comment"),
    };
}

PendingOrder PendingOrder::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .id = required<std::int64_t>(j, "id"),
        .symbol = required<QString>(j, "symbol"),
        .side = required<QString>(j, "side"),
        .kind = required<QString>(j, "kind"),
        .volume = required<double>(j, "volume"),
        .price = required<double>(j, "price"),
        .sl = optional<double>(j, "sl"),
        .tp = optional<double>(j, "tp"),
        .tps = optional<std::vector<TpLevel>>(j, "tps"),
        .magic = optional<std::int64_t>(j, "magic"),
        .botInstanceId = optional<QString>(j, "botInstanceId"),
        .comment = optional<QString>(j, "comment"),
    };
}

Deal Deal::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .id = required<std::int64_t>(j, "id"),
        .symbol = required<QString>(j, "symbol"),
        .side = required<QString>(j, "side"),
        .volume = required<double>(j, "volume"),
        .openPrice = required<double>(j, "openPrice"),
        .closePrice = required<double>(j, "closePrice"),
        .commission = required<double>(j, "commission"),
        .swap = required<double>(j, "swap"),
        .pnl = required<double>(j, "pnl"),
        .reason = required<QString>(j, "reason"),
        .closedAt = required<std::int64_t>(j, "closedAt"),
        .openedAt = optional<std::int64_t>(j, "openedAt"),
        .magic = optional<std::int64_t>(j, "magic"),
        .botInstanceId = optional<QString>(j, "botInstanceId"),
        .comment = optional<QString>(j, "comment"),
    };
}

QString Deal::reasonLabel() const
{
    if (reason == u"sl")
        return QStringLiteral("Stop Loss");
    if (reason == u"tp")
        return QStringLiteral("Take Profit");
    if (reason == u"stopout")
        return QStringLiteral("Stop Out");
    if (reason == u"manual" || reason.isEmpty())
        return QStringLiteral("Manual Close");
    if (reason == u"dealer")
        return QStringLiteral("Closed by Broker");
    if (reason == u"bot")
        return QStringLiteral("Robot");
    if (reason == u"copy" || reason == u"copyapi")
        return QStringLiteral("Copied Trade");
    return titleCased(reason);
}

CashOp CashOp::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .id = required<std::int64_t>(j, "id"),
        .type = required<QString>(j, "type"),
        .amount = required<double>(j, "amount"),
        .note = optional<QString>(j, "note"),
        .at = optional<FlexibleDate>(j, "at"),
    };
}

CancelledOrder CancelledOrder::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .id = required<std::int64_t>(j, "id"),
        .symbol = required<QString>(j, "symbol"),
        .side = required<QString>(j, "side"),
        .kind = required<QString>(j, "kind"),
        .volume = required<double>(j, "volume"),
        .price = required<double>(j, "price"),
        .reason = required<QString>(j, "reason"),
        .at = optional<FlexibleDate>(j, "at"),
    };
}

AccountState AccountState::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .account = required<AccountInfo>(j, "account"),
        .snapshot = required<Snapshot>(j, "snapshot"),
        .positions = required<std::vector<Position>>(j, "positions"),
        .pending = required<std::vector<PendingOrder>>(j, "pending"),
        .history = required<std::vector<Deal>>(j, "history"),
        .operations = required<std::vector<CashOp>>(j, "operations"),
        .orderHistory = optional<std::vector<CancelledOrder>>(j, "orderHistory"),
        .quotes = required<QHash<QString, Quote>>(j, "quotes"),
        .symbols = required<std::vector<SymbolSpec>>(j, "symbols"),
        .alerts = required<std::vector<Alert>>(j, "alerts"),
        .serverTime = optional<double>(j, "serverTime"),
    };
}

namespace {

bool isWordBreak(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028
        || c == 0x2029;
}

} // namespace

QString titleCased(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool atWordStart = true;
    qsizetype i = 0;
    while (i < text.size()) {
        // One code point at a time, so a letter outside the BMP is cased whole.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size()
                && text.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
        const QStringView character = QStringView(text).mid(i, length);
        const char32_t codePoint = length == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        if (isWordBreak(codePoint)) {
            out += character;
            atWordStart = true;
        } else {
            out += atWordStart ? character.toString().toUpper() : character.toString().toLower();
            atWordStart = false;
        }
        i += length;
    }
    return out;
}

size_t qHash(const AccountInfo& a, size_t seed)
{
    return detail::hashFields(seed, a.login, a.name, a.currency, a.leverage, a.chosenLeverage, a.balance, a.group,
                              a.swapFree, a.brokerName, a.brokerLogo, a.copytradingEnabled, a.serverName,
                              a.serverType);
}

size_t qHash(const Snapshot& s, size_t seed)
{
    return detail::hashFields(seed, s.balance, s.floating, s.usedMargin, s.equity, s.freeMargin, s.level);
}

size_t qHash(const Position& p, size_t seed)
{
    return detail::hashFields(seed, p.id, p.symbol, p.side, p.volume, p.openPrice, p.sl, p.tp, p.tps, p.trailDistance,
                              p.commission, p.openedAt, p.pnl, p.swap, p.stale, p.moneyPerUnit, p.magic,
                              p.botInstanceId, p.comment);
}

size_t qHash(const PendingOrder& o, size_t seed)
{
    return detail::hashFields(seed, o.id, o.symbol, o.side, o.kind, o.volume, o.price, o.sl, o.tp, o.tps, o.magic,
                              o.botInstanceId, o.comment);
}

size_t qHash(const Deal& d, size_t seed)
{
    return detail::hashFields(seed, d.id, d.symbol, d.side, d.volume, d.openPrice, d.closePrice, d.commission, d.swap,
                              d.pnl, d.reason, d.closedAt, d.openedAt, d.magic, d.botInstanceId, d.comment);
}

size_t qHash(const CashOp& c, size_t seed)
{
    return detail::hashFields(seed, c.id, c.type, c.amount, c.note, c.at);
}

size_t qHash(const CancelledOrder& c, size_t seed)
{
    return detail::hashFields(seed, c.id, c.symbol, c.side, c.kind, c.volume, c.price, c.reason, c.at);
}

} // namespace velmo
