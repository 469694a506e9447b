/*
 * Decodes each platform record from JSON by listing its fields for decodeFields, each as required
 * or optional with its JSON key and the member it fills. AccountState::fromJson names the nested
 * records and collections the same way. The file also turns a closed deal's reason code into the
 * label the history shows, falling back to titleCased for codes it does not know. It gives every
 * record except AccountState a qHash over all of its members.
 */
#include "core/AccountState.h"

#include "core/detail/Fields.h"
#include "core/detail/RecordHash.h"

namespace velmo {

using detail::decodeFields;
using detail::optional;
using detail::required;

AccountInfo AccountInfo::fromJson(const nlohmann::json& j)
{
    // Every member declared std::optional is read with optional(), and every other member with
    // required(). Keep that pairing when adding a member, and spell the JSON key as the member's
    // name, as every record here does.
    return decodeFields<AccountInfo>(j,
        required("login", &AccountInfo::login),
        required("name", &AccountInfo::name),
        required("currency", &AccountInfo::currency),
        required("leverage", &AccountInfo::leverage),
        optional("chosenLeverage", &AccountInfo::chosenLeverage),
        required("balance", &AccountInfo::balance),
        optional("group", &AccountInfo::group),
        optional("swapFree", &AccountInfo::swapFree),
        optional("brokerName", &AccountInfo::brokerName),
        optional("brokerLogo", &AccountInfo::brokerLogo),
        optional("copytradingEnabled", &AccountInfo::copytradingEnabled),
        optional("serverName", &AccountInfo::serverName),
        optional("serverType", &AccountInfo::serverType));
}

Snapshot Snapshot::fromJson(const nlohmann::json& j)
{
    // All six figures are required, so a reply missing any one of them fails the decode instead of
    // yielding a partial margin picture.
    return decodeFields<Snapshot>(j,
        required("balance", &Snapshot::balance),
        required("floating", &Snapshot::floating),
        required("usedMargin", &Snapshot::usedMargin),
        required("equity", &Snapshot::equity),
        required("freeMargin", &Snapshot::freeMargin),
        required("level", &Snapshot::level));
}

Position Position::fromJson(const nlohmann::json& j)
{
    // Only the price targets, trailing distance, moneyPerUnit and the bot and comment fields may
    // be absent. The stale flag must always be sent.
    return decodeFields<Position>(j,
        required("id", &Position::id),
        required("symbol", &Position::symbol),
        required("side", &Position::side),
        required("volume", &Position::volume),
        required("openPrice", &Position::openPrice),
        optional("sl", &Position::sl),
        optional("tp", &Position::tp),
        optional("tps", &Position::tps),
        optional("trailDistance", &Position::trailDistance),
        required("commission", &Position::commission),
        required("openedAt", &Position::openedAt),
        required("pnl", &Position::pnl),
        required("swap", &Position::swap),
        required("stale", &Position::stale),
        optional("moneyPerUnit", &Position::moneyPerUnit),
        optional("magic", &Position::magic),
        optional("botInstanceId", &Position::botInstanceId),
        optional("comment", &Position::comment));
}

PendingOrder PendingOrder::fromJson(const nlohmann::json& j)
{
    return decodeFields<PendingOrder>(j,
        required("id", &PendingOrder::id),
        required("symbol", &PendingOrder::symbol),
        required("side", &PendingOrder::side),
        required("kind", &PendingOrder::kind),
        required("volume", &PendingOrder::volume),
        required("price", &PendingOrder::price),
        optional("sl", &PendingOrder::sl),
        optional("tp", &PendingOrder::tp),
        optional("tps", &PendingOrder::tps),
        optional("magic", &PendingOrder::magic),
        optional("botInstanceId", &PendingOrder::botInstanceId),
        optional("comment", &PendingOrder::comment));
}

Deal Deal::fromJson(const nlohmann::json& j)
{
    // closedAt is required but openedAt is optional, so every deal has a close time and may lack
    // an open time.
    return decodeFields<Deal>(j,
        required("id", &Deal::id),
        required("symbol", &Deal::symbol),
        required("side", &Deal::side),
        required("volume", &Deal::volume),
        required("openPrice", &Deal::openPrice),
        required("closePrice", &Deal::closePrice),
        required("commission", &Deal::commission),
        required("swap", &Deal::swap),
        required("pnl", &Deal::pnl),
        required("reason", &Deal::reason),
        required("closedAt", &Deal::closedAt),
        optional("openedAt", &Deal::openedAt),
        optional("magic", &Deal::magic),
        optional("botInstanceId", &Deal::botInstanceId),
        optional("comment", &Deal::comment));
}

QString Deal::reasonLabel() const
{
    // Matching is exact and case-sensitive. A code of "SL" matches nothing here and comes out of
    // titleCased as "Sl".
    if (reason == u"sl")
        return QStringLiteral("Stop Loss");
    if (reason == u"tp")
        return QStringLiteral("Take Profit");
    if (reason == u"stopout")
        return QStringLiteral("Stop Out");
    // An empty reason is labelled as a manual close rather than shown blank.
    if (reason == u"manual" || reason.isEmpty())
        return QStringLiteral("Manual Close");
    if (reason == u"dealer")
        return QStringLiteral("Closed by Broker");
    if (reason == u"bot")
        return QStringLiteral("Robot");
    // Both copy codes share one label.
    if (reason == u"copy" || reason == u"copyapi")
        return QStringLiteral("Copied Trade");
    // An unknown code such as "partial close" becomes "Partial Close". "margin_call" becomes
    // "Margin_call", because an underscore is not a word break.
    return titleCased(reason);
}

CashOp CashOp::fromJson(const nlohmann::json& j)
{
    return decodeFields<CashOp>(j,
        required("id", &CashOp::id),
        required("type", &CashOp::type),
        required("amount", &CashOp::amount),
        optional("note", &CashOp::note),
        optional("at", &CashOp::at));
}

CancelledOrder CancelledOrder::fromJson(const nlohmann::json& j)
{
    return decodeFields<CancelledOrder>(j,
        required("id", &CancelledOrder::id),
        required("symbol", &CancelledOrder::symbol),
        required("side", &CancelledOrder::side),
        required("kind", &CancelledOrder::kind),
        required("volume", &CancelledOrder::volume),
        required("price", &CancelledOrder::price),
        required("reason", &CancelledOrder::reason),
        optional("at", &CancelledOrder::at));
}

AccountState AccountState::fromJson(const nlohmann::json& j)
{
    // orderHistory and serverTime are the only parts that may be absent. The account, snapshot,
    // every list, the quotes map and the alerts must all be present.
    return decodeFields<AccountState>(j,
        required("account", &AccountState::account),
        required("snapshot", &AccountState::snapshot),
        required("positions", &AccountState::positions),
        required("pending", &AccountState::pending),
        required("history", &AccountState::history),
        required("operations", &AccountState::operations),
        optional("orderHistory", &AccountState::orderHistory),
        required("quotes", &AccountState::quotes),
        required("symbols", &AccountState::symbols),
        required("alerts", &AccountState::alerts),
        optional("serverTime", &AccountState::serverTime));
}

namespace {

// The ASCII whitespace set plus U+0085, U+2028 and U+2029. Other Unicode spaces, such as U+00A0,
// do not split words.
bool isWordBreak(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028
        || c == 0x2029;
}

} // namespace

QString titleCased(const QString& text)
{
    QString out;
    // The reservation is only a size hint, since upper- or lower-casing a character may change its
    // length.
    out.reserve(text.size());
    // Starts true, so the first character is capitalised even with no break before it.
    bool atWordStart = true;
    qsizetype i = 0;
    while (i < text.size()) {
        // One code point at a time, so a letter outside the BMP is cased whole.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size()
                && text.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
        const QStringView character = QStringView(text).mid(i, length);
        // A surrogate pair is joined into one code point, so isWordBreak sees the real value.
        const char32_t codePoint = length == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        // A break character is copied as is and arms the next character to be capitalised. So
        // "hello  WORLD" becomes "Hello  World", and a run of breaks creates no empty words.
        if (isWordBreak(codePoint)) {
            out += character;
            atWordStart = true;
        } else {
            // Each character is cased on its own, as a one-character string, not as part of its
            // word.
            out += atWordStart ? character.toString().toUpper() : character.toString().toLower();
            atWordStart = false;
        }
        i += length;
    }
    return out;
}

// Every qHash here feeds all of its record's members in declaration order, optionals included. A
// member added to a struct must be added to its hash too, or records that differ only in it hash
// alike.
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
