#pragma once
// The built-in sample account the developer snapshot mode shows: eight JSON
// fixtures compiled into the program, their decoder, and the model filled
// from them. A fixture that does not decode is reported on standard error and
// its field keeps an empty value; the pictures are made all the same.
#include "core/AccountState.h"
#include "core/MarketRecords.h"
#include "core/SessionRecords.h"
#include "core/TerminalModel.h"

#include <QHash>
#include <nlohmann/json.hpp>
#include <QString>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::terminal::sample {

// The moment the sample account is shown at (5 Sep 2025 12:00 UTC), so the
// open positions' durations are the same in every picture.
inline constexpr double kSampleNowSeconds = 1757073600;

// The fixture texts; tests swap one for a broken text.
struct Fixtures {
    std::string session;
    std::string account;
    std::string figures;
    std::string instruments;
    std::string quotes;
    std::string positions;
    std::string pending;
    std::string deals;

    static Fixtures builtIn();
};

using QuoteMap = TerminalModel::QuoteMap;

// How each fixture type decodes (throwing on a wrong shape) and how its
// failures name it.
template <class T>
struct FixtureType;
#define VELMO_SAMPLE_FIXTURE_TYPE(Type, Name)                                                                          \
    template <>                                                                                                        \
    struct FixtureType<Type> {                                                                                         \
        static constexpr const char* name = Name;                                                                     \
        static Type from(const nlohmann::json& value);                                                                 \
    }
VELMO_SAMPLE_FIXTURE_TYPE(Session, "Session");
VELMO_SAMPLE_FIXTURE_TYPE(AccountInfo, "AccountInfo");
VELMO_SAMPLE_FIXTURE_TYPE(Snapshot, "Snapshot");
VELMO_SAMPLE_FIXTURE_TYPE(std::vector<SymbolSpec>, "Array<SymbolSpec>");
VELMO_SAMPLE_FIXTURE_TYPE(QuoteMap, "Dictionary<String, Quote>");
VELMO_SAMPLE_FIXTURE_TYPE(std::vector<Position>, "Array<Position>");
VELMO_SAMPLE_FIXTURE_TYPE(std::vector<PendingOrder>, "Array<PendingOrder>");
VELMO_SAMPLE_FIXTURE_TYPE(std::vector<Deal>, "Array<Deal>");
#undef VELMO_SAMPLE_FIXTURE_TYPE

namespace detail {
// Writes "sample <type>: <description>" and a line feed to `errors`.
void reportFailure(std::FILE* errors, const char* type, const char* description);
// Parses the text; a syntax error throws.
nlohmann::json parse(std::string_view text);
} // namespace detail

// The decoded fixture, or nothing after its message on `errors`.
template <class T>
std::optional<T> decode(std::string_view text, std::FILE* errors = stderr)
{
    try {
        return FixtureType<T>::from(detail::parse(text));
    } catch (const std::exception& error) {
        detail::reportFailure(errors, FixtureType<T>::name, error.what());
        return std::nullopt;
    }
}

// Every field the sample account shows: live, connected, the decoded
// fixtures (or their empty fallbacks), the watchlist of every instrument and
// "EURUSD" active.
TerminalModel::Sample sampleState(const Fixtures& fixtures = Fixtures::builtIn(), std::FILE* errors = stderr);

// Fills `model` through its one snapshot entry point: nothing is saved, no
// request is sent, the model is never started.
void fillSampleModel(TerminalModel& model, const Fixtures& fixtures = Fixtures::builtIn(),
                     std::FILE* errors = stderr);

// The sample logo: "/logo.svg" on the platform's default web host.
QString sampleLogoAddress();

} // namespace velmo::terminal::sample
