#pragma once

#include "runtime/json/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::format {

// What a program is, what it may use and how long it may run. Fields carry the names of
// their JSON keys; reading never fails, anything missing or of another kind is the default.
struct Manifest {
    struct Permissions {
        std::vector<std::string> network;
        bool ai = false;
        bool notify = false;
        bool email = false;
        int64_t maxOrdersPerMinute = 0;  // clamped to 0..60
        bool readsOtherSymbols = false;
        friend bool operator==(const Permissions&, const Permissions&) = default;
    };
    struct Limits {
        int64_t steps = 2'000'000;
        int64_t heapMb = 32;
        int64_t wallMs = 5000;
        friend bool operator==(const Limits&, const Limits&) = default;
    };

    std::string kind;
    std::string id;
    std::string name;
    std::string version;
    std::string author;
    std::string description;
    std::string icon;
    std::string website;
    std::string builtAt;
    std::vector<std::string> timeframes;
    std::vector<std::string> symbols;
    std::vector<std::string> tags;
    std::vector<std::string> events;
    int64_t minBars = 0;
    Permissions permissions;
    Limits limits;

    static Manifest from_json(const json::Json& json);
    friend bool operator==(const Manifest&, const Manifest&) = default;
};

}  // namespace vesk::format
