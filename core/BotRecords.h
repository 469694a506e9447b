#pragma once
// The bots API's wire records: bundles and what the platform allows, configured
// instances and what they did, and the input schema of a bot. Decode-only: each
// fromJson throws DecodingError, and one bad member fails the record and every
// record around it. Keys are the field names exactly; unknown keys are ignored.
#include "core/DecodingError.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace velmo {

// --- input schema ---

// A bot input's value. Decoding never fails: null, objects and arrays are
// `none`, and a boolean is a flag before it could be a number.
struct BotValue {
    enum class Kind { number, text, flag, none }; // the order of the variant below
    using Payload = std::variant<double, QString, bool, std::monostate>;
    Payload value = std::monostate{};

    static BotValue number(double v) { return {Payload(std::in_place_index<0>, v)}; }
    static BotValue text(QString v) { return {Payload(std::in_place_index<1>, std::move(v))}; }
    static BotValue flag(bool v) { return {Payload(std::in_place_index<2>, v)}; }
    static BotValue none() { return {}; }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    static BotValue fromJson(const nlohmann::json& value);
    // Numbers by floating-point equality (0 == -0); different kinds never equal.
    bool operator==(const BotValue&) const = default;
};

struct BotInputGroup {
    QString id;
    QString label;
    std::optional<bool> advanced;

    static BotInputGroup fromJson(const nlohmann::json& value);
    bool operator==(const BotInputGroup&) const = default;
};

// One fixed choice of a choice input.
struct BotOption {
    QString value;
    QString label;

    static BotOption fromJson(const nlohmann::json& value);
    bool operator==(const BotOption&) const = default;
};

// One declared input with its current state. Identity: name.
struct BotInput {
    QString name;
    QString type; // "int", "num", "lots", "price", "duration", "bool", "select", "symbol", ...
    QString group;
    QString label;
    QString hint;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    bool required = false;
    bool advanced = false;
    bool secret = false;
    // Absent when the platform sent no value or null; `none` only for an object or array.
    std::optional<BotValue> value;
    bool hasValue = false;
    std::optional<bool> testOk;
    std::optional<QString> testError;
    std::optional<std::vector<BotOption>> options;

    static BotInput fromJson(const nlohmann::json& value);
    bool operator==(const BotInput&) const = default;
};

// --- instances ---

// One configured bot as listed. Identity: id.
struct BotInstance {
    QString id;
    QString botId;
    QString name;
    QString botName;
    QString bundleId;
    QString version;
    QString symbol;
    QString timeframe;
    std::int64_t magic = 0;
    bool enabled = false;
    QString state;
    bool running = false; // what counts as running; `state` does not
    std::optional<QString> lastError;
    std::int64_t strikes = 0;
    std::optional<QString> startedAt;
    std::optional<QString> lastEventAt;
    bool hasWebhook = false;

    static BotInstance fromJson(const nlohmann::json& value);
    bool operator==(const BotInstance&) const = default;
};

struct BotInstanceList {
    std::vector<BotInstance> items;
    std::int64_t total = 0;

    static BotInstanceList fromJson(const nlohmann::json& value);
};

// One instance with its input schema and current values.
struct BotInstanceDetail {
    QString id;
    QString name;
    QString botName;
    QString symbol;
    QString timeframe;
    std::int64_t magic = 0;
    bool enabled = false;
    QString state;
    bool running = false;
    std::optional<QString> lastError;
    std::vector<BotInputGroup> groups;
    std::vector<BotInput> inputs; // display order

    static BotInstanceDetail fromJson(const nlohmann::json& value);
};

// One journal entry. Identity: id. Also built by the bots store from stream events.
struct BotJournalLine {
    std::int64_t id = 0;
    QString at;    // ISO-8601 text
    QString level; // "trade", "ai", "warn", "error"; anything else is information
    std::optional<std::int64_t> line;
    QString message;

    static BotJournalLine fromJson(const nlohmann::json& value);
    bool operator==(const BotJournalLine&) const = default;
};

struct BotJournal {
    std::vector<BotJournalLine> items;
    std::int64_t total = 0;
    std::optional<std::int64_t> nextCursor;

    static BotJournal fromJson(const nlohmann::json& value);
};

struct BotStatsDay {
    QString day;
    std::int64_t trades = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    double profit = 0;
    std::int64_t errors = 0;

    static BotStatsDay fromJson(const nlohmann::json& value);
    bool operator==(const BotStatsDay&) const = default;
};

struct BotStatsTotal {
    std::int64_t trades = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    double profit = 0;
    std::int64_t errors = 0;

    static BotStatsTotal fromJson(const nlohmann::json& value);
    bool operator==(const BotStatsTotal&) const = default;
};

struct BotStats {
    std::vector<BotStatsDay> days;
    BotStatsTotal total;
    std::optional<double> winRate; // percent
    std::int64_t openPositions = 0;
    std::optional<QString> uptimeFrom;

    static BotStats fromJson(const nlohmann::json& value);
    bool operator==(const BotStats&) const = default;
};

// --- bundles ---

// What a bundle asks to do beyond trading on its account; every member optional.
struct BotPermissions {
    std::optional<std::vector<QString>> network;
    std::optional<bool> ai;
    std::optional<bool> notify;
    std::optional<bool> email;
    std::optional<std::int64_t> maxOrdersPerMinute;
    std::optional<bool> readsOtherSymbols;

    // The one-line summary under a bundle, computed from the fields on each call.
    QString sentence() const;

    static BotPermissions fromJson(const nlohmann::json& value);
    bool operator==(const BotPermissions&) const = default;
};

// An uploaded compiled bundle. Identity: id. kind "indicator", anything else is a bot.
struct BotBundle {
    QString id;
    QString name;
    QString kind;
    QString bundleId;
    QString version;
    QString author;
    QString description;
    BotPermissions permissions;
    std::vector<QString> timeframes;
    std::vector<QString> events;
    QString signatureState;
    std::int64_t size = 0;
    bool hasSource = false;
    QString uploadedAt;

    static BotBundle fromJson(const nlohmann::json& value);
    bool operator==(const BotBundle&) const = default;
};

struct BotBundleList {
    std::vector<BotBundle> items;
    std::int64_t total = 0;

    static BotBundleList fromJson(const nlohmann::json& value);
};

// The reply of a bundle upload.
struct BotUpload {
    BotBundle bundle;
    bool replaced = false;
    std::optional<QString> previousVersion;

    static BotUpload fromJson(const nlohmann::json& value);
};

// One position a removal leaves open. Identity: id.
struct BotOpenPosition {
    std::int64_t id = 0;
    QString symbol;
    QString side; // "buy"; anything else is a sell
    double volume = 0;

    static BotOpenPosition fromJson(const nlohmann::json& value);
    bool operator==(const BotOpenPosition&) const = default;
};

// What removing a bundle would stop and leave open. Identity: bundle.id.
struct BotRemoval {
    BotBundle bundle;
    std::vector<BotInstance> instances;
    std::int64_t running = 0;
    std::vector<BotOpenPosition> openPositions;
    QString note;

    static BotRemoval fromJson(const nlohmann::json& value);
};

// The confirmation of a deletion; decoded, then not used.
struct BotRemoved {
    std::int64_t removed = 0;
    static BotRemoved fromJson(const nlohmann::json& value);
};

// The reply of stop-all: how many bots were stopped.
struct BotStopped {
    std::int64_t stopped = 0;
    static BotStopped fromJson(const nlohmann::json& value);
};

// The reply of a webhook request: a path to join to the base URL.
struct BotWebhook {
    QString path;
    static BotWebhook fromJson(const nlohmann::json& value);
};

struct BotRuntimeStatus {
    bool available = false; // false: the engine is not deployed here and bots stay stopped
    std::int64_t processes = 0;
    std::int64_t instances = 0;

    static BotRuntimeStatus fromJson(const nlohmann::json& value);
};

// The account's bot allowances and the engine state.
struct BotLimits {
    std::int64_t bundles = 0;
    std::int64_t instances = 0; // running at once
    std::int64_t storageMb = 0;
    std::int64_t ordersPerMinute = 0;
    std::int64_t aiPerDay = 0;
    bool blocked = false;
    BotRuntimeStatus runtime;

    static BotLimits fromJson(const nlohmann::json& value);
};

size_t qHash(const BotValue& v, size_t seed = 0);
size_t qHash(const BotInputGroup& g, size_t seed = 0);
size_t qHash(const BotOption& o, size_t seed = 0);
size_t qHash(const BotInput& i, size_t seed = 0);
size_t qHash(const BotInstance& i, size_t seed = 0);
size_t qHash(const BotJournalLine& l, size_t seed = 0);
size_t qHash(const BotStatsDay& d, size_t seed = 0);
size_t qHash(const BotStatsTotal& t, size_t seed = 0);
size_t qHash(const BotPermissions& p, size_t seed = 0);
size_t qHash(const BotBundle& b, size_t seed = 0);
size_t qHash(const BotOpenPosition& p, size_t seed = 0);

} // namespace velmo
