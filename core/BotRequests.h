#pragma once
// The few bot replies whose fields the terminal core relies on. The other
// bot records pass through the transport as opaque JSON for the bots service
// client to read. The bots requests themselves are members of Transport,
// defined in BotRequests.cpp.
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace velmo {

// The confirmation of a deletion.
struct BotRemoved {
    std::int64_t removed = 0;
    static BotRemoved fromJson(const nlohmann::json& value);
};

// The reply of stop-all: how many bots were stopped.
struct BotStopped {
    std::int64_t stopped = 0;
    static BotStopped fromJson(const nlohmann::json& value);
};

// The reply of a bundle upload.
struct BotUpload {
    bool replaced = false;
    std::optional<QString> previousVersion;
    static BotUpload fromJson(const nlohmann::json& value);
};

// The reply of a webhook request: a path to join to the base URL.
struct BotWebhook {
    QString path;
    static BotWebhook fromJson(const nlohmann::json& value);
};

} // namespace velmo
