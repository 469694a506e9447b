#pragma once
// Helpers shared by the simulator's route files.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace velmo::sim::detail {

constexpr const char* kJson = "application/json";

inline void reply(httplib::Response& res, int status, const nlohmann::json& body)
{
    res.status = status;
    res.set_content(body.dump(), kJson);
}

std::string lower(std::string s);
std::string randomHex(std::size_t bytes);
std::int64_t nowMs();
// The request body as a JSON object; nullopt (and a 400 reply) otherwise.
std::optional<nlohmann::json> objectBody(const httplib::Request& req, httplib::Response& res);
// A whole decimal number of the path's capture group `index`, or nullopt.
std::optional<std::int64_t> idParam(const httplib::Request& req, std::size_t index = 1);

} // namespace velmo::sim::detail
