#include "core/SessionRecords.h"

#include "core/detail/Json.h"
#include "core/detail/RecordHash.h"

namespace velmo {

using detail::optional;
using detail::required;
using detail::requireObject;

Session Session::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .login = required<QString>(j, "login"),
        .name = required<QString>(j, "name"),
        .brokerName = required<QString>(j, "brokerName"),
        .brokerLogo = optional<QString>(j, "brokerLogo"),
        .serverName = required<QString>(j, "serverName"),
        .serverType = optional<QString>(j, "serverType"),
        .currency = required<QString>(j, "currency"),
        .leverage = required<double>(j, "leverage"),
        .balance = required<double>(j, "balance"),
        .copytradingEnabled = optional<bool>(j, "copytradingEnabled"),
    };
}

nlohmann::json Session::toJson() const
{
    nlohmann::json j = {
        {"login", login.toStdString()},
        {"name", name.toStdString()},
        {"brokerName", brokerName.toStdString()},
        {"serverName", serverName.toStdString()},
        {"currency", currency.toStdString()},
        {"leverage", leverage},
        {"balance", balance},
    };
    if (brokerLogo)
        j["brokerLogo"] = brokerLogo->toStdString();
    if (serverType)
        j["serverType"] = serverType->toStdString();
    if (copytradingEnabled)
        j["copytradingEnabled"] = *copytradingEnabled;
    return j;
}

bool Session::isDemo() const { return serverType && serverType->toLower() == u"demo"; }

LoginResponse LoginResponse::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .token = required<QString>(j, "token"),
        .session = required<Session>(j, "session"),
    };
}

DemoCreateResponse DemoCreateResponse::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .token = required<QString>(j, "token"),
        .password = required<QString>(j, "password"),
        .emailSent = required<bool>(j, "emailSent"),
        .email = required<QString>(j, "email"),
        .session = required<Session>(j, "session"),
    };
}

Broker Broker::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .name = required<QString>(j, "name"),
        .logo = optional<QString>(j, "logo"),
        .servers = required<std::int64_t>(j, "servers"),
    };
}

BrokersResponse BrokersResponse::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .items = required<std::vector<Broker>>(j, "items"),
        .total = required<std::int64_t>(j, "total"),
    };
}

ServerInfo ServerInfo::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .serverName = required<QString>(j, "serverName"),
        .type = required<QString>(j, "type"),
    };
}

ClientSettings ClientSettings::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .canDeleteAccount = required<bool>(j, "canDeleteAccount"),
        .email = optional<QString>(j, "email"),
    };
}

size_t qHash(const Session& s, size_t seed)
{
    return detail::hashFields(seed, s.login, s.name, s.brokerName, s.brokerLogo, s.serverName, s.serverType,
                              s.currency, s.leverage, s.balance, s.copytradingEnabled);
}

size_t qHash(const Broker& b, size_t seed) { return detail::hashFields(seed, b.name, b.logo, b.servers); }

size_t qHash(const ServerInfo& s, size_t seed) { return detail::hashFields(seed, s.serverName, s.type); }

} // namespace velmo
