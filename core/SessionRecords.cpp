/*
 * Decodes the sign-in, demo-account, broker, server and client-settings replies from JSON through
 * decodeFields. Each member pointer is paired with its key and marked required or optional. Only
 * Session is also encoded, and toJson writes the same keys that fromJson reads, so a saved session
 * decodes back unchanged. The qHash overloads feed every field to hashFields, so they agree with
 * the defaulted equality of Session, Broker and ServerInfo.
 */
#include "core/SessionRecords.h"

#include "core/detail/Fields.h"
#include "core/detail/RecordHash.h"

namespace velmo {

using detail::decodeFields;
using detail::optional;
using detail::required;

Session Session::fromJson(const nlohmann::json& j)
{
    // The optional keys fill std::optional members, which stay empty when a key is absent. The
    // required keys are login, name, broker, server, currency, leverage and balance.
    return decodeFields<Session>(j,
        required("login", &Session::login),
        required("name", &Session::name),
        required("brokerName", &Session::brokerName),
        optional("brokerLogo", &Session::brokerLogo),
        required("serverName", &Session::serverName),
        optional("serverType", &Session::serverType),
        required("currency", &Session::currency),
        required("leverage", &Session::leverage),
        required("balance", &Session::balance),
        optional("copytradingEnabled", &Session::copytradingEnabled));
}

nlohmann::json Session::toJson() const
{
    // The required fields are always written. Strings are stored as UTF-8 std::string, which is
    // what json holds.
    nlohmann::json j = {
        {"login", login.toStdString()},
        {"name", name.toStdString()},
        {"brokerName", brokerName.toStdString()},
        {"serverName", serverName.toStdString()},
        {"currency", currency.toStdString()},
        {"leverage", leverage},
        {"balance", balance},
    };
    // An empty optional leaves its key out, so fromJson's optional() sees an absent key rather
    // than a null.
    if (brokerLogo)
        j["brokerLogo"] = brokerLogo->toStdString();
    if (serverType)
        j["serverType"] = serverType->toStdString();
    if (copytradingEnabled)
        j["copytradingEnabled"] = *copytradingEnabled;
    return j;
}

// A missing serverType means the account is not a demo. "Demo" and "DEMO" both match after
// toLower.
bool Session::isDemo() const { return serverType && serverType->toLower() == u"demo"; }

LoginResponse LoginResponse::fromJson(const nlohmann::json& j)
{
    return decodeFields<LoginResponse>(j,
        required("token", &LoginResponse::token),
        required("session", &LoginResponse::session));
}

DemoCreateResponse DemoCreateResponse::fromJson(const nlohmann::json& j)
{
    return decodeFields<DemoCreateResponse>(j,
        required("token", &DemoCreateResponse::token),
        required("password", &DemoCreateResponse::password),
        required("emailSent", &DemoCreateResponse::emailSent),
        required("email", &DemoCreateResponse::email),
        required("session", &DemoCreateResponse::session));
}

Broker Broker::fromJson(const nlohmann::json& j)
{
    return decodeFields<Broker>(j,
        required("name", &Broker::name),
        optional("logo", &Broker::logo),
        required("servers", &Broker::servers));
}

BrokersResponse BrokersResponse::fromJson(const nlohmann::json& j)
{
    return decodeFields<BrokersResponse>(j,
        required("items", &BrokersResponse::items),
        required("total", &BrokersResponse::total));
}

ServerInfo ServerInfo::fromJson(const nlohmann::json& j)
{
    return decodeFields<ServerInfo>(j,
        required("serverName", &ServerInfo::serverName),
        required("type", &ServerInfo::type));
}

ClientSettings ClientSettings::fromJson(const nlohmann::json& j)
{
    return decodeFields<ClientSettings>(j,
        required("canDeleteAccount", &ClientSettings::canDeleteAccount),
        optional("email", &ClientSettings::email));
}

size_t qHash(const Session& s, size_t seed)
{
    // Hashes every field that == compares, including the optionals, so sessions that compare equal
    // always hash equally.
    return detail::hashFields(seed, s.login, s.name, s.brokerName, s.brokerLogo, s.serverName, s.serverType,
                              s.currency, s.leverage, s.balance, s.copytradingEnabled);
}

// Hashes logo and servers as well as name, which matches the defaulted ==.
size_t qHash(const Broker& b, size_t seed) { return detail::hashFields(seed, b.name, b.logo, b.servers); }

size_t qHash(const ServerInfo& s, size_t seed) { return detail::hashFields(seed, s.serverName, s.type); }

} // namespace velmo
