#pragma once
// Records of signing in and of the account's settings. Session is the only
// one also written: its saved form is what the account model keeps under
// "velmo.session". Each fromJson throws DecodingError.
#include "core/DecodingError.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

// The signed-in account as the window chrome shows it.
struct Session {
    QString login;
    QString name;
    QString brokerName;
    std::optional<QString> brokerLogo;
    QString serverName;
    std::optional<QString> serverType; // "demo" in any letter case marks a demo account
    QString currency;
    double leverage = 0;
    double balance = 0; // when the session was made; not kept current
    std::optional<bool> copytradingEnabled;

    static Session fromJson(const nlohmann::json& value);
    // The saved form: empty optionals are left out, never written as null.
    nlohmann::json toJson() const;
    bool isDemo() const;
    bool operator==(const Session&) const = default;
};

struct LoginResponse {
    QString token;
    Session session;

    static LoginResponse fromJson(const nlohmann::json& value);
};

// The reply to opening a demo account. `password` is decoded because the
// reply requires it, but nothing shows, logs or stores it.
struct DemoCreateResponse {
    QString token;
    QString password;
    bool emailSent = false;
    QString email;
    Session session;

    static DemoCreateResponse fromJson(const nlohmann::json& value);
};

// One broker found by the search. Identity: name.
struct Broker {
    QString name;
    std::optional<QString> logo;
    std::int64_t servers = 0;

    static Broker fromJson(const nlohmann::json& value);
    bool operator==(const Broker&) const = default;
};

struct BrokersResponse {
    std::vector<Broker> items;
    std::int64_t total = 0;

    static BrokersResponse fromJson(const nlohmann::json& value);
};

// One trading server of a broker. Identity: serverName.
struct ServerInfo {
    QString serverName;
    QString type;

    static ServerInfo fromJson(const nlohmann::json& value);
    bool operator==(const ServerInfo&) const = default;
};

struct ClientSettings {
    bool canDeleteAccount = false;
    std::optional<QString> email;

    static ClientSettings fromJson(const nlohmann::json& value);
};

size_t qHash(const Session& s, size_t seed = 0);
size_t qHash(const Broker& b, size_t seed = 0);
size_t qHash(const ServerInfo& s, size_t seed = 0);

} // namespace velmo
