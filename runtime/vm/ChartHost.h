#pragma once

// The host of an indicator drawn on a chart: answers instrument, chart and clock
// questions, keeps the journal and the chart comment, accepts drawing calls
// without drawing, and refuses what only a trading program may use. One lives
// for one calculation.

#include "runtime/vm/Host.h"
#include "runtime/vm/Object.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::vm {

// A text a calculation's reply carries (a journal message, the comment, an error
// message, a plot's title, style or panel) holds at most this many bytes of UTF-8: a
// longer one is cut at a character boundary and ends with the cut mark. Written into the
// reply, each byte takes at most six (a control character's escape).
inline constexpr std::size_t kReplyTextBytes = 1024;
inline constexpr std::string_view kCutMark = "\xE2\x80\xA6";  // U+2026, the ellipsis

// The text as the reply carries it: unchanged within kReplyTextBytes, else cut.
std::string reply_text(std::string_view text);

struct JournalLine {
    std::string level;
    std::string message;
};

class ChartHost final : public Host {
public:
    // A calculation's reply carries at most this many journal lines.
    static constexpr std::size_t kJournalLimit = 200;

    ChartHost() = default;

    bool capability(std::string_view identifier) const override;
    const BarData& bars() const override { return barData; }
    const BarData* bars_of(std::string_view symbol, std::string_view timeframe) const override;
    std::int64_t bar_index() const override;
    bool is_new_bar() const override { return false; }
    const SymbolSpec& symbol() const override { return symbolSpec; }
    std::int64_t now() const override { return clock; }
    RuntimeResult<Value> call(std::string_view name, std::span<const Value> args) override;
    void log(std::string_view level, std::string_view message) override;

    // Set by the calculation before the run; only journal and comment change during it.
    // Both go into the reply, so what they take there counts against the run's heap, and
    // each text is cut to kReplyTextBytes.
    BarData barData;
    SymbolSpec symbolSpec;
    std::string timeframe = "M15";
    std::vector<JournalLine> journal;
    std::string comment;
    std::int64_t clock = 0;
    std::int64_t visibleBars = 0;
    std::int64_t firstVisibleBar = 0;

private:
    void setComment(std::string text);

    heap::Charge m_journalCharge;
    heap::Charge m_commentCharge;
};

} // namespace vesk::vm
