/*
 * Builds the sample account's model state from eight JSON texts compiled into the program. builtIn
 * copies the constants into a Fixtures and puts the logo address into the session text.
 * sampleState runs each text through decode<T>, which parses it and hands it to the
 * FixtureType<T>::from specialisation defined here, and fillSampleModel passes the result to the
 * model. Array fixtures go through listOf and the quote object through its own loop; both put the
 * failing element's index or symbol before the decoding message, so a report on the errors stream
 * says where the shape broke.
 */
#include "app/SampleData.h"

#include "core/APIClient.h"
#include "core/DecodingError.h"

#include <QStringList>

namespace velmo::terminal::sample {

namespace {

// builtIn swaps the first occurrence of this token in kSession for sampleLogoAddress().
constexpr std::string_view kLogoPlaceholder = "@LOGO@";

// brokerLogo holds the placeholder rather than an address, so the logo follows the API client's
// default base URL.
constexpr std::string_view kSession = R"({
  "login": "500100",
  "name": "Demo Trader",
  "brokerName": "Velmo",
  "brokerLogo": "@LOGO@",
  "serverName": "Velmo-Demo",
  "serverType": "demo",
  "currency": "USD",
  "leverage": 100,
  "balance": 10000
})";

constexpr std::string_view kAccount = R"({
  "login": "500100",
  "name": "Demo Trader",
  "currency": "USD",
  "leverage": 100,
  "chosenLeverage": 100,
  "balance": 10000,
  "group": null,
  "swapFree": false
})";

// The figures agree with each other: equity 10184.35 is balance 10000 plus floating 184.35, free
// margin 8979.85 is equity less used margin 1204.5, and level is equity over used margin times
// 100, 845.525 rounded to 845.53.
constexpr std::string_view kFigures = R"({
  "balance": 10000,
  "floating": 184.35,
  "usedMargin": 1204.5,
  "equity": 10184.35,
  "freeMargin": 8979.85,
  "level": 845.53
})";

// sampleState builds the watchlist in this order, so reordering these entries reorders the
// watchlist.
constexpr std::string_view kInstruments = R"([
  {"sym": "EURUSD", "name": "Euro vs US Dollar", "digits": 5, "group": "Forex", "contract": 100000, "minLot": 0.01, "maxLot": 100, "lotStep": 0.01, "open": true},
  {"sym": "GBPUSD", "name": "Great Britain Pound", "digits": 5, "group": "Forex", "contract": 100000, "minLot": 0.01, "maxLot": 100, "lotStep": 0.01, "open": true},
  {"sym": "XAUUSD", "name": "Gold", "digits": 2, "group": "Metals", "contract": 100, "minLot": 0.01, "maxLot": 50, "lotStep": 0.01, "open": true},
  {"sym": "USDJPY", "name": "US Dollar vs Yen", "digits": 3, "group": "Forex", "contract": 100000, "minLot": 0.01, "maxLot": 100, "lotStep": 0.01, "open": true},
  {"sym": "BTCUSD", "name": "Bitcoin", "digits": 2, "group": "Crypto", "contract": 1, "minLot": 0.01, "maxLot": 10, "lotStep": 0.01, "open": true}
])";

// Keyed by the same five symbols as the instruments, and decoded by the QuoteMap specialisation
// rather than listOf.
constexpr std::string_view kQuotes = R"({
  "EURUSD": {"bid": 1.08452, "ask": 1.08464, "observed": true},
  "GBPUSD": {"bid": 1.27311, "ask": 1.27329, "observed": true},
  "XAUUSD": {"bid": 2412.55, "ask": 2412.91, "observed": true},
  "USDJPY": {"bid": 157.412, "ask": 157.428, "observed": true},
  "BTCUSD": {"bid": 68142.5, "ask": 68158.0, "observed": true}
})";

// Only the first position carries magic, botInstanceId and comment; the other two leave them null.
constexpr std::string_view kPositions = R"([
  {"id": 4471029, "symbol": "EURUSD", "side": "buy", "volume": 0.5, "openPrice": 1.08221, "sl": 1.08021, "tp": 1.08721, "tps": [], "trailDistance": null, "commission": 3.5, "openedAt": 1757000000000, "pnl": 115.5, "swap": -1.2, "stale": false, "moneyPerUnit": 50000, "magic": 771043, "botInstanceId": "bi_1", "comment": "EMA Cross Pro"},
  {"id": 4471044, "symbol": "XAUUSD", "side": "sell", "volume": 0.1, "openPrice": 2415.1, "sl": null, "tp": 2402.0, "tps": [], "trailDistance": null, "commission": 1.0, "openedAt": 1757003000000, "pnl": 25.5, "swap": 0, "stale": false, "moneyPerUnit": 10, "magic": null, "botInstanceId": null, "comment": null},
  {"id": 4471051, "symbol": "GBPUSD", "side": "buy", "volume": 0.2, "openPrice": 1.27512, "sl": 1.27212, "tp": null, "tps": [], "trailDistance": null, "commission": 1.4, "openedAt": 1757006000000, "pnl": -40.2, "swap": -0.4, "stale": false, "moneyPerUnit": 20000, "magic": null, "botInstanceId": null, "comment": null}
])";

constexpr std::string_view kPending = R"([
  {"id": 88213, "symbol": "USDJPY", "side": "sell", "kind": "limit", "volume": 0.3, "price": 158.2, "sl": 158.7, "tp": 156.9, "tps": [], "magic": null, "botInstanceId": null}
])";

constexpr std::string_view kDeals = R"([
  {"id": 9001, "symbol": "EURUSD", "side": "buy", "volume": 0.5, "openPrice": 1.0801, "closePrice": 1.0834, "commission": 3.5, "swap": -0.8, "pnl": 161.7, "reason": "tp", "closedAt": 1756900000000, "magic": 771043, "botInstanceId": "bi_1"},
  {"id": 9002, "symbol": "XAUUSD", "side": "sell", "volume": 0.2, "openPrice": 2402.4, "closePrice": 2409.9, "commission": 2.0, "swap": 0, "pnl": -152.0, "reason": "sl", "closedAt": 1756800000000, "magic": null, "botInstanceId": null}
])";

// Decodes a JSON array element by element with Element::fromJson; a value that is not an array
// throws at once. A bad third instrument is reported as "[2]: <message>", which decode prints as
// "sample Array<SymbolSpec>: [2]: <message>".
template <class Element>
std::vector<Element> listOf(const nlohmann::json& value)
{
    if (!value.is_array())
        throw DecodingError("expected an array");
    std::vector<Element> list;
    list.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        try {
            list.push_back(Element::fromJson(value[i]));
        } catch (const DecodingError& error) {
            // Only DecodingError is prefixed; any other exception passes through unchanged to
            // decode's std::exception handler.
            throw DecodingError("[" + std::to_string(i) + "]: " + error.what());
        }
    }
    return list;
}

} // namespace

QString sampleLogoAddress()
{
    // Every trailing slash is chopped, so a base ending in "/" or "//" still gives a single "/"
    // before "logo.svg".
    QString host = APIClient::defaultBaseURL().toString();
    while (host.endsWith(u'/'))
        host.chop(1);
    return host + QStringLiteral("/logo.svg");
}

Fixtures Fixtures::builtIn()
{
    std::string session(kSession);
    session.replace(session.find(kLogoPlaceholder), kLogoPlaceholder.size(), sampleLogoAddress().toStdString());
    // The braces fill Fixtures in its field order (session, account, figures, instruments, quotes,
    // positions, pending, deals), so adding or moving a field means changing this list to match.
    return {std::move(session),        std::string(kAccount),   std::string(kFigures), std::string(kInstruments),
            std::string(kQuotes),      std::string(kPositions), std::string(kPending), std::string(kDeals)};
}

// The single-object fixtures forward straight to the record's own fromJson, with no prefix added
// to its message.
Session FixtureType<Session>::from(const nlohmann::json& value) { return Session::fromJson(value); }
AccountInfo FixtureType<AccountInfo>::from(const nlohmann::json& value) { return AccountInfo::fromJson(value); }
Snapshot FixtureType<Snapshot>::from(const nlohmann::json& value) { return Snapshot::fromJson(value); }
std::vector<SymbolSpec> FixtureType<std::vector<SymbolSpec>>::from(const nlohmann::json& value)
{
    return listOf<SymbolSpec>(value);
}
std::vector<Position> FixtureType<std::vector<Position>>::from(const nlohmann::json& value)
{
    return listOf<Position>(value);
}
std::vector<PendingOrder> FixtureType<std::vector<PendingOrder>>::from(const nlohmann::json& value)
{
    return listOf<PendingOrder>(value);
}
std::vector<Deal> FixtureType<std::vector<Deal>>::from(const nlohmann::json& value) { return listOf<Deal>(value); }

// Each key of the object is the symbol and each value a Quote. A value that fails is reported as,
// for example, "XAUUSD: <message>"; a top-level array or scalar throws "expected an object".
QuoteMap FixtureType<QuoteMap>::from(const nlohmann::json& value)
{
    if (!value.is_object())
        throw DecodingError("expected an object");
    QuoteMap quotes;
    for (const auto& [symbol, quote] : value.items()) {
        try {
            quotes.insert(QString::fromStdString(symbol), Quote::fromJson(quote));
        } catch (const DecodingError& error) {
            throw DecodingError(symbol + ": " + error.what());
        }
    }
    return quotes;
}

namespace detail {

void reportFailure(std::FILE* errors, const char* type, const char* description)
{
    const std::string line = std::string("sample ") + type + ": " + description + "\n";
    // The whole line goes out in one write and is flushed at once, so it is on the stream before
    // decoding goes on, even when the stream is buffered.
    std::fwrite(line.data(), 1, line.size(), errors);
    std::fflush(errors);
}

// A syntax error throws nlohmann::json::parse_error, a std::exception, which decode catches and
// reports under the fixture's type name.
nlohmann::json parse(std::string_view text) { return nlohmann::json::parse(text); }

} // namespace detail

// Phase and connection are set to live and connected without any request being made. session and
// account keep decode's optional as it is, so a failed text leaves them empty; the other fields
// fall back to empty values.
TerminalModel::Sample sampleState(const Fixtures& fixtures, std::FILE* errors)
{
    TerminalModel::Sample state;
    state.phase = TerminalModel::Phase::live;
    state.connected = true;
    state.session = decode<Session>(fixtures.session, errors);
    state.account = decode<AccountInfo>(fixtures.account, errors);
    state.snapshot = decode<Snapshot>(fixtures.figures, errors).value_or(Snapshot{});
    state.symbols = decode<std::vector<SymbolSpec>>(fixtures.instruments, errors).value_or(std::vector<SymbolSpec>{});
    // When the instruments fail to decode, the watchlist stays empty but activeSymbol still names
    // EURUSD.
    for (const SymbolSpec& spec : state.symbols)
        state.watchlist.append(spec.sym);
    state.activeSymbol = QStringLiteral("EURUSD");
    state.quotes = decode<QuoteMap>(fixtures.quotes, errors).value_or(QuoteMap{});
    state.positions = decode<std::vector<Position>>(fixtures.positions, errors).value_or(std::vector<Position>{});
    state.pending = decode<std::vector<PendingOrder>>(fixtures.pending, errors).value_or(std::vector<PendingOrder>{});
    state.history = decode<std::vector<Deal>>(fixtures.deals, errors).value_or(std::vector<Deal>{});
    return state;
}

void fillSampleModel(TerminalModel& model, const Fixtures& fixtures, std::FILE* errors)
{
    model.fillSample(sampleState(fixtures, errors));
}

} // namespace velmo::terminal::sample
