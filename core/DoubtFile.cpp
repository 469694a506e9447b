/*
 * Keeps, per account, a JSON register of requests whose outcome is in doubt and of bulk commands
 * that were not sent. Each record type lists its fields once in an eachField overload, and both
 * written() and read() walk that list, so a field added there is written and read alike. encode()
 * keeps only records that read back equal, orders requests by need, and caps counts at
 * kMaxEntries. It then shrinks the text below kMaxBytes and hands every dropped record back
 * through leftOut. decodeContents() refuses the whole file on any bad field, a wrong version or
 * another account's entry; load() sets a file it cannot read aside and words a notice.
 */
#include "core/DoubtFile.h"

#include "core/Graphemes.h"
#include "core/SaveFile.h"
#include "core/detail/FileAside.h"
#include "core/detail/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <type_traits>
#include <string_view>
#include <utility>

namespace velmo {

namespace {

using detail::Json;

// The file's layout; a file of another version is not read.
constexpr int kVersion = 1;

// The names files hold for each act. written() and fromName() both look values up here, so a name
// changed here no longer reads from files already written.
constexpr std::array<std::pair<DoubtAct, std::string_view>, 7> kActs{{
    {DoubtAct::place, "place"},
    {DoubtAct::save, "save"},
    {DoubtAct::close, "close"},
    {DoubtAct::cancel, "cancel"},
    {DoubtAct::start, "start"},
    {DoubtAct::stop, "stop"},
    {DoubtAct::stopAll, "stopAll"},
}};
constexpr std::array<std::pair<Doubt::Stage, std::string_view>, 2> kStages{{
    {Doubt::Stage::sent, "sent"},
    {Doubt::Stage::lost, "lost"},
}};

constexpr std::array<std::pair<BulkNotSent::Command, std::string_view>, 4> kCommands{{
    {BulkNotSent::Command::closeAll, "closeAll"},
    {BulkNotSent::Command::closeProfitable, "closeProfitable"},
    {BulkNotSent::Command::closeLosing, "closeLosing"},
    {BulkNotSent::Command::cancelAll, "cancelAll"},
}};
constexpr std::array<std::pair<BulkNotSent::Cause, std::string_view>, 3> kCauses{{
    {BulkNotSent::Cause::quit, "quit"},
    {BulkNotSent::Cause::signOut, "signOut"},
    {BulkNotSent::Cause::sessionEnd, "sessionEnd"},
}};

// Matches both Of and const Of, so one eachField overload serves writing (const) and reading
// (mutable).
template <class T, class Of>
concept Fields = std::same_as<std::remove_const_t<T>, Of>;

// Every field of a Doubt, with its key: the one list both ways go through.
// A field a file of the first layout lacks is read as none (an optional).
template <Fields<Doubt> D, class Visit>
void eachField(D& doubt, Visit&& visit)
{
    visit("id", doubt.id);
    visit("server", doubt.account.server);
    visit("login", doubt.account.login);
    visit("act", doubt.act);
    visit("record", doubt.record);
    visit("what", doubt.what);
    visit("stage", doubt.stage);
    visit("deadlineMs", doubt.deadlineMs);
    visit("leftMs", doubt.leftMs);
    visit("wish", doubt.wish);
    // basis is optional: writableEntry and fitSize drop it to make an entry readable or small
    // enough, so every reader of the file must cope with none.
    visit("basis", doubt.basis);
}

template <Fields<TradeBasis> B, class Visit>
void eachField(B& basis, Visit&& visit)
{
    visit("terms", basis.terms);
    visit("earlier", basis.earlier);
    visit("heldBefore", basis.heldBefore);
    visit("taken", basis.taken);
}

template <Fields<Taken> T, class Visit>
void eachField(T& taken, Visit&& visit)
{
    visit("positions", taken.positions);
    visit("orders", taken.orders);
    visit("deals", taken.deals);
}

template <Fields<TradeTerms> T, class Visit>
void eachField(T& terms, Visit&& visit)
{
    visit("order", terms.order);
    visit("id", terms.id);
    visit("volume", terms.volume);
}

template <Fields<OrderSent> O, class Visit>
void eachField(O& sent, Visit&& visit)
{
    visit("symbol", sent.symbol);
    visit("side", sent.side);
    visit("volume", sent.volume);
    visit("comment", sent.comment);
    visit("kind", sent.kind);
    visit("price", sent.price);
}

template <Fields<Earlier> E, class Visit>
void eachField(E& earlier, Visit&& visit)
{
    visit("positions", earlier.positions);
    visit("pending", earlier.pending);
    visit("deals", earlier.deals);
    visit("leftAt", earlier.leftAt);
}

template <Fields<Earlier::HeldPosition> P, class Visit>
void eachField(P& position, Visit&& visit)
{
    visit("id", position.id);
    visit("symbol", position.symbol);
    visit("side", position.side);
    visit("volume", position.volume);
    visit("openedAt", position.openedAt);
}

template <Fields<Earlier::HeldOrder> O, class Visit>
void eachField(O& order, Visit&& visit)
{
    visit("id", order.id);
    visit("symbol", order.symbol);
    visit("side", order.side);
    visit("kind", order.kind);
    visit("volume", order.volume);
}

template <Fields<BulkNotSent> N, class Visit>
void eachField(N& notSent, Visit&& visit)
{
    visit("server", notSent.account.server);
    visit("login", notSent.account.login);
    visit("command", notSent.command);
    visit("cause", notSent.cause);
    visit("symbols", notSent.symbols);
    visit("more", notSent.more);
}

// Accepts any member and does nothing: it exists only so that Record can test whether an eachField
// overload is declared for a type.
struct AnyField {
    template <class Member>
    void operator()(std::string_view, Member&) const
    {
    }
};

// A value with fields of its own, written as an object.
template <class T>
concept Record = requires(T& value) { eachField(value, AnyField()); };

template <class Enum, std::size_t N>
Json named(const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value)
{
    // A linear search: the tables hold seven entries at most.
    for (const auto& [e, name] : names) {
        if (e == value)
            return std::string(name);
    }
    // A value the table lacks is written as null, which no reading takes.
    return nullptr;
}

template <class Enum, std::size_t N>
Enum fromName(const std::array<std::pair<Enum, std::string_view>, N>& names, const Json* value,
              std::string_view key)
{
    // The name must match exactly, case included: "Place" is refused as unknown and fails the
    // whole file.
    const QString text = detail::requiredValue<QString>(value, key);
    for (const auto& [e, name] : names) {
        if (text == QLatin1String(name.data(), qsizetype(name.size())))
            return e;
    }
    throw DecodingError(std::string(key) + ": unknown name");
}

// One overload per leaf type. Records, optionals and vectors recurse through the templates below,
// each writing its members with these.
Json written(const std::uint64_t& v) { return v; }
Json written(const std::int64_t& v) { return v; }
Json written(const bool& v) { return v; }
Json written(const QString& v) { return v.toStdString(); }
Json written(const double& v) { return v; }
Json written(const DoubtAct& v) { return named(kActs, v); }
Json written(const Doubt::Stage& v) { return named(kStages, v); }
Json written(const BulkNotSent::Command& v) { return named(kCommands, v); }
Json written(const BulkNotSent::Cause& v) { return named(kCauses, v); }
// Declared ahead of the record overload, because an unqualified call inside a template sees only
// what is declared before it, besides the argument types' own namespaces.
template <class T>
Json written(const std::optional<T>& v);
template <class T>
Json written(const std::vector<T>& v);

template <Record T>
Json written(const T& v)
{
    Json object = Json::object();
    eachField(v, [&](std::string_view key, const auto& member) { object[std::string(key)] = written(member); });
    return object;
}

template <class T>
Json written(const std::optional<T>& v)
{
    return v ? written(*v) : Json(nullptr);
}

template <class T>
Json written(const std::vector<T>& v)
{
    Json list = Json::array();
    for (const T& item : v)
        list.push_back(written(item));
    return list;
}

void read(const Json* value, std::string_view key, std::uint64_t& into)
{
    // Read as signed and refused when negative: -1 throws rather than wrapping to 2^64−1.
    const std::int64_t n = detail::requiredValue<std::int64_t>(value, key);
    if (n < 0)
        throw DecodingError(std::string(key) + ": negative");
    into = std::uint64_t(n);
}

void read(const Json* value, std::string_view key, std::int64_t& into)
{
    into = detail::requiredValue<std::int64_t>(value, key);
}

void read(const Json* value, std::string_view key, bool& into)
{
    into = detail::requiredValue<bool>(value, key);
}

void read(const Json* value, std::string_view key, QString& into)
{
    into = detail::requiredValue<QString>(value, key);
    // Over-long text is refused here, and the refusal fails the file. writableEntry and
    // writableNotSent trim with graphemePrefixWithin first, so text this store writes passes.
    if (into.size() > DoubtFile::kMaxTextLength)
        throw DecodingError(std::string(key) + ": too long");
}

void read(const Json* value, std::string_view key, double& into)
{
    // Every double must be finite and not negative: a NaN or a -0.5 fails the whole file. A -0.0
    // passes, because it is not below zero.
    into = detail::requiredValue<double>(value, key);
    if (!std::isfinite(into) || into < 0)
        throw DecodingError(std::string(key) + ": out of range");
}

void read(const Json* value, std::string_view key, DoubtAct& into) { into = fromName(kActs, value, key); }

void read(const Json* value, std::string_view key, Doubt::Stage& into) { into = fromName(kStages, value, key); }

void read(const Json* value, std::string_view key, BulkNotSent::Command& into)
{
    into = fromName(kCommands, value, key);
}

void read(const Json* value, std::string_view key, BulkNotSent::Cause& into) { into = fromName(kCauses, value, key); }

template <class T>
void read(const Json* value, std::string_view key, std::optional<T>& into);
template <class T>
void read(const Json* value, std::string_view key, std::vector<T>& into);

template <Record T>
void read(const Json* value, std::string_view key, T& into)
{
    // Each field is looked up with detail::member and handed to the reader for its type. Only the
    // optional overload below takes an absent or null field as none.
    if (!value || !value->is_object())
        throw DecodingError(std::string(key) + ": not an object");
    eachField(into, [&](std::string_view field, auto& member) { read(detail::member(*value, field), field, member); });
}

// An optional field: absent or null is none.
template <class T>
void read(const Json* value, std::string_view key, std::optional<T>& into)
{
    if (value == nullptr || value->is_null()) {
        into.reset();
        return;
    }
    // Filled into a local first, so `into` is left untouched when the read throws. T must be
    // default-constructible.
    T held{};
    read(value, key, held);
    into = std::move(held);
}

template <class T>
void read(const Json* value, std::string_view key, std::vector<T>& into)
{
    if (!value || !value->is_array())
        throw DecodingError(std::string(key) + ": not a list");
    // Cleared first, so the list replaces earlier contents. Every item reports errors under the
    // list's key.
    into.clear();
    into.reserve(value->size());
    for (const Json& item : *value) {
        T held{};
        read(&item, key, held);
        into.push_back(std::move(held));
    }
}

// The terms a request's act takes: a new order's for a placing, a record's for a close or a cancel, none for the rest.
bool termsFit(const Doubt& doubt)
{
    // Without a basis, any act fits. With one, place needs an order, and close and cancel need
    // none. save, start, stop and stopAll fit no basis, so such an entry is readable only once its
    // basis is dropped.
    if (!doubt.basis)
        return true;
    const bool order = doubt.basis->terms.order.has_value();
    switch (doubt.act) {
    case DoubtAct::place: return order;
    case DoubtAct::close:
    case DoubtAct::cancel: return !order;
    case DoubtAct::save:
    case DoubtAct::start:
    case DoubtAct::stop:
    case DoubtAct::stopAll: return false;
    }
    // Reached only for a value outside the enum's named ones.
    return false;
}

template <Record T>
T decodeRecord(const Json& value)
{
    // A top-level value that is not an object throws before any field is read.
    detail::requireObject(value);
    T record;
    eachField(record, [&](std::string_view key, auto& member) { read(detail::member(value, key), key, member); });
    return record;
}

Doubt decodeEntry(const Json& value)
{
    Doubt doubt = decodeRecord<Doubt>(value);
    if (!termsFit(doubt))
        throw DecodingError("basis: not the act's terms");
    return doubt;
}

BulkNotSent decodeNotSent(const Json& value)
{
    BulkNotSent notSent = decodeRecord<BulkNotSent>(value);
    // The same cap writableNotSent trims to, so a list this store wrote always passes.
    if (notSent.symbols.size() > DoubtFile::kMaxEntries)
        throw DecodingError("symbols: too many");
    return notSent;
}

// A list of the file, at most kMaxEntries long; an optional one absent or null is empty.
template <class T, class Decode>
std::vector<T> decodeList(const Json& file, std::string_view key, bool optional, const AccountKey& account,
                          Decode decodeOne)
{
    const Json* list = detail::member(file, key);
    std::vector<T> items;
    // Only an optional list may be absent or null. A required one that is missing, not a list or
    // over kMaxEntries throws.
    if (optional && (!list || list->is_null()))
        return items;
    if (!list || !list->is_array() || list->size() > DoubtFile::kMaxEntries)
        throw DecodingError(std::string(key) + ": not a list of at most the entries a file holds");
    items.reserve(list->size());
    for (const Json& value : *list) {
        T item = decodeOne(value);
        // Another account's entry in this account's file: not this file.
        if (item.account != account)
            throw DecodingError(std::string(key) + ": another account's");
        items.push_back(std::move(item));
    }
    return items;
}

// The text of one record, when the reader takes it as written.
template <class T, class Decode>
std::optional<std::string> readable(const T& record, Decode decodeOne)
{
    // The record is written and then decoded again. It counts as readable only when it decodes
    // without error and equals the original, so anything the reader would refuse or alter is
    // caught at write time instead of making the whole file unreadable later.
    const Json value = written(record);
    try {
        if (decodeOne(value) != record)
            return std::nullopt;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    return value.dump();
}

// How much the next run needs an entry, least first out of a full file: a
// forgotten new order lets a like one go out unasked, a forgotten close may
// take more of a position, a bot's start or stop may be pressed again; an
// edit or a cancel sent twice does no more than once.
int need(DoubtAct act)
{
    // A higher value means more needed. encode() sorts by descending need and drops from the back,
    // so cancel entries go first and place entries go last.
    switch (act) {
    case DoubtAct::place: return 4;
    case DoubtAct::close: return 3;
    case DoubtAct::start:
    case DoubtAct::stop:
    case DoubtAct::stopAll: return 2;
    case DoubtAct::save: return 1;
    case DoubtAct::cancel: return 0;
    }
    return 0;
}

// One entry or record not sent as the file will hold it.
template <class T>
struct Item {
    T record;
    std::string text;
    // Its place among those given: the file keeps their order.
    std::size_t order = 0;
};

// An entry within the text limit, and with its basis only when the reader takes it.
std::optional<Item<Doubt>> writableEntry(Doubt doubt, std::size_t order)
{
    // Both texts are cut to what read() accepts before the round trip is tried.
    doubt.record = graphemePrefixWithin(doubt.record, DoubtFile::kMaxTextLength);
    doubt.what = graphemePrefixWithin(doubt.what, DoubtFile::kMaxTextLength);
    std::optional<std::string> text = readable(doubt, decodeEntry);
    // A second try without the basis: a save that carries a basis fails termsFit, but is accepted
    // once the basis is dropped. Only when even that fails is the entry handed back.
    if (!text && doubt.basis) {
        doubt.basis.reset();
        text = readable(doubt, decodeEntry);
    }
    if (!text)
        return std::nullopt;
    return Item<Doubt>{std::move(doubt), std::move(*text), order};
}

std::optional<Item<BulkNotSent>> writableNotSent(BulkNotSent notSent, std::size_t order)
{
    // Symbols over the cap are counted rather than named: with a cap of 50, a list of 70 keeps the
    // first 50 and adds 20 to more.
    if (notSent.symbols.size() > DoubtFile::kMaxEntries) {
        notSent.more += notSent.symbols.size() - DoubtFile::kMaxEntries;
        notSent.symbols.resize(DoubtFile::kMaxEntries);
    }
    for (QString& symbol : notSent.symbols)
        symbol = graphemePrefixWithin(symbol, DoubtFile::kMaxTextLength);
    std::optional<std::string> text = readable(notSent, decodeNotSent);
    if (!text)
        return std::nullopt;
    return Item<BulkNotSent>{std::move(notSent), std::move(*text), order};
}

template <class T>
qsizetype listBytes(const std::vector<Item<T>>& items)
{
    // Two bytes for the brackets, plus each text and one comma per item. That is one comma more
    // than the list holds, so the estimate is never below the real length.
    qsizetype bytes = 2;
    for (const Item<T>& item : items)
        bytes += qsizetype(item.text.size()) + 1;
    return bytes;
}

template <class T>
std::string listText(std::vector<Item<T>> items)
{
    // Restores the order the caller gave, since requests were sorted by need only to choose what
    // to drop.
    std::sort(items.begin(), items.end(), [](const Item<T>& a, const Item<T>& b) { return a.order < b.order; });
    std::string text = "[";
    for (const Item<T>& item : items) {
        if (text.size() > 1)
            text += ',';
        text += item.text;
    }
    return text + ']';
}

// The document is built as text around the item texts, so its size can be counted from them
// without dumping it whole; bytes() must match this layout.
const std::string kHead = "{\"version\":" + std::to_string(kVersion) + ",\"requests\":";
const std::string kNotSentKey = ",\"notSent\":";

struct Kept {
    // Most needed first.
    std::vector<Item<Doubt>> requests;
    // Oldest first.
    std::vector<Item<BulkNotSent>> notSent;

    qsizetype bytes() const
    {
        // Head, then the requests list, then the key and list of notSent when any is kept, then
        // the closing brace, as encode() assembles them.
        return qsizetype(kHead.size()) + listBytes(requests) +
               (notSent.empty() ? 0 : qsizetype(kNotSentKey.size()) + listBytes(notSent)) + 1;
    }
};

// Leaves out the least needed part while the file is over the size it may have.
void fitSize(Kept& kept, DoubtFile::Contents& leftOut)
{
    // Shrinks in this order, measuring again after each step: drop the largest basis, then halve
    // the longest symbol list, then drop the least-needed request, then the oldest record not
    // sent.
    while (kept.bytes() > DoubtFile::kMaxBytes) {
        // An account with a long history gives long bases: the largest goes first.
        const auto heaviest = std::max_element(kept.requests.begin(), kept.requests.end(), [](const auto& a, const auto& b) {
            // Only entries that still hold a basis compete; one without counts as 0, so the loop
            // moves on once no basis is left.
            return (a.record.basis ? a.text.size() : 0) < (b.record.basis ? b.text.size() : 0);
        });
        if (heaviest != kept.requests.end() && heaviest->record.basis) {
            heaviest->record.basis.reset();
            heaviest->text = written(heaviest->record).dump();
            continue;
        }
        // Then the names of the records a bulk command did not send: counted, not named.
        const auto longest = std::max_element(kept.notSent.begin(), kept.notSent.end(), [](const auto& a, const auto& b) {
            return a.record.symbols.size() < b.record.symbols.size();
        });
        if (longest != kept.notSent.end() && !longest->record.symbols.empty()) {
            // Halving keeps the first half: 9 symbols keep 4 and add 5 to more, and 1 symbol keeps
            // none and adds 1.
            const std::size_t named = longest->record.symbols.size() / 2;
            longest->record.more += longest->record.symbols.size() - named;
            longest->record.symbols.resize(named);
            longest->text = written(longest->record).dump();
            continue;
        }
        if (!kept.requests.empty()) {
            // Dropped records go to leftOut, so the caller learns what the file does not hold.
            leftOut.requests.push_back(std::move(kept.requests.back().record));
            kept.requests.pop_back();
            continue;
        }
        // Nothing is left to drop, so the loop ends.
        if (kept.notSent.empty())
            return;
        leftOut.notSent.push_back(std::move(kept.notSent.front().record));
        kept.notSent.erase(kept.notSent.begin());
    }
}

} // namespace

QString DoubtFile::path(const QString& folder, const AccountKey& account)
{
    // The newline keeps distinct pairs of server and login apart. The name carries the first 24
    // hex digits (96 bits) of the SHA-256 hash, never the server or login text.
    const QByteArray key = (account.server + u'\n' + account.login).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(QStringLiteral("requests-in-doubt-") + QString::fromLatin1(hash) +
                                 QStringLiteral(".json"));
}

QByteArray DoubtFile::encode(const Contents& contents, Contents* leftOut)
{
    // Collects every record the file will not hold: unreadable, over the count cap, or dropped for
    // size.
    Contents out;
    Kept kept;
    for (std::size_t i = 0; i < contents.requests.size(); ++i) {
        if (std::optional<Item<Doubt>> item = writableEntry(contents.requests[i], i))
            kept.requests.push_back(std::move(*item));
        else
            out.requests.push_back(contents.requests[i]);
    }
    for (std::size_t i = 0; i < contents.notSent.size(); ++i) {
        if (std::optional<Item<BulkNotSent>> item = writableNotSent(contents.notSent[i], i))
            kept.notSent.push_back(std::move(*item));
        else
            out.notSent.push_back(contents.notSent[i]);
    }
    // Most needed first; alike, the one watched longer, then the older.
    std::stable_sort(kept.requests.begin(), kept.requests.end(), [](const Item<Doubt>& a, const Item<Doubt>& b) {
        if (need(a.record.act) != need(b.record.act))
            return need(a.record.act) > need(b.record.act);
        return a.record.leftMs > b.record.leftMs;
    });
    // Least-needed requests are cut from the back, while records not sent are cut from the front,
    // oldest first.
    while (kept.requests.size() > kMaxEntries) {
        out.requests.push_back(std::move(kept.requests.back().record));
        kept.requests.pop_back();
    }
    while (kept.notSent.size() > kMaxEntries) {
        out.notSent.push_back(std::move(kept.notSent.front().record));
        kept.notSent.erase(kept.notSent.begin());
    }
    fitSize(kept, out);
    // The notSent key is written only when some record was kept, which matches what bytes()
    // counted.
    std::string text = kHead + listText(std::move(kept.requests));
    if (!kept.notSent.empty())
        text += kNotSentKey + listText(std::move(kept.notSent));
    text += '}';
    if (leftOut)
        *leftOut = std::move(out);
    return QByteArray::fromStdString(text);
}

std::optional<DoubtFile::Contents> DoubtFile::decodeContents(const QByteArray& bytes, const AccountKey& account)
{
    // Oversized input is refused before any parsing.
    if (bytes.size() > kMaxBytes)
        return std::nullopt;
    const Json file = detail::parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // Anything that is not a JSON object, including what parseJson returns for bad text, is
    // refused.
    if (!file.is_object())
        return std::nullopt;
    try {
        // A file of any other layout version is refused rather than half-read.
        if (detail::requiredValue<std::int64_t>(detail::member(file, "version"), "version") != kVersion)
            return std::nullopt;
        Contents contents;
        contents.requests = decodeList<Doubt>(file, "requests", false, account, decodeEntry);
        // None in a file an earlier build wrote.
        contents.notSent = decodeList<BulkNotSent>(file, "notSent", true, account, decodeNotSent);
        return contents;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<std::vector<Doubt>> DoubtFile::decode(const QByteArray& bytes, const AccountKey& account)
{
    std::optional<Contents> contents = decodeContents(bytes, account);
    if (!contents)
        return std::nullopt;
    return std::move(contents->requests);
}

std::optional<QString> DoubtFile::save(const QString& folder, const AccountKey& account, const Contents& contents,
                                       Contents* leftOut)
{
    const QString file = path(folder, account);
    // With nothing to keep, the file is removed rather than written empty. A file that is already
    // absent counts as success, and a failed removal returns its error text.
    if (contents.requests.empty() && contents.notSent.empty()) {
        if (leftOut)
            *leftOut = {};
        QFile gone(file);
        if (!gone.exists() || gone.remove())
            return std::nullopt;
        return gone.errorString();
    }
    // The folder is made first, so the first save of a new account can create its file.
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder %1 could not be made.").arg(folder);
    return saveFile(file, encode(contents, leftOut), true);
}

DoubtFile::Loaded DoubtFile::load(const QString& folder, const AccountKey& account)
{
    const QString file = path(folder, account);
    QByteArray bytes;
    struct stat info {};
    int error = 0;
    switch (detail::readRegularFile(file, kMaxBytes, &bytes, &info, &error)) {
    case detail::FileKind::absent:
        return {};
    case detail::FileKind::refused:
        // Not damaged: left as it is, and the next write says whether it may replace it.
        return {{}, true,
                QStringLiteral("The register of requests in doubt of an earlier run, %1, could not be read: %2. A "
                               "request it held may still go through: look at the account before sending one again.")
                    .arg(QDir::toNativeSeparators(file), qt_error_string(error))};
    // Not a regular file: it falls through to be set aside like a damaged one.
    case detail::FileKind::other:
        break;
    case detail::FileKind::regular:
        // A regular file that fails to decode falls through to be set aside too.
        if (std::optional<Contents> contents = decodeContents(bytes, account))
            return {std::move(*contents), true, std::nullopt};
        break;
    }
    // Damaged, cut short, from a newer build or no file at all: kept for
    // the trader, out of the way of the next write, and said.
    const QString mayGo =
        QStringLiteral(" A request it held may still go through: look at the account before sending one again.");
    QString movedTo;
    if (const std::optional<QString> failure = detail::setAsideUnreadable(file, &movedTo)) {
        return {{}, true,
                QStringLiteral("The register of requests in doubt of an earlier run, %1, could not be read, nor set "
                               "aside: %2.")
                        .arg(QDir::toNativeSeparators(file), *failure) +
                    mayGo};
    }
    // Nothing was moved: treated as no file at all, with no notice.
    if (movedTo.isEmpty())
        return {};
    return {{}, false,
            QStringLiteral("The register of requests in doubt of an earlier run could not be read and was set aside "
                           "as %1.")
                    .arg(QDir::toNativeSeparators(movedTo)) +
                mayGo};
}

} // namespace velmo
