#pragma once
// What a bulk close or cancel left undone: the records the platform refused,
// each with its reason, out of those it tried.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

struct BulkOutcome {
    enum class Kind { close, cancel };
    struct Refusal {
        std::int64_t id = 0;
        QString symbol;
        QString reason;
        bool operator==(const Refusal&) const = default;
    };
    Kind kind = Kind::close;
    int tried = 0;
    std::vector<Refusal> refused;
    // Records whose reply was lost and that the final refresh did not show
    // gone (it still held them, or could not read the account): the
    // platform may still close or cancel them.
    std::vector<Refusal> unconfirmed;
    // Records left out, not sent: an earlier close or cancel of each, its
    // outcome not known yet, may still go through (reason empty).
    std::vector<Refusal> leftOut = {};
    bool operator==(const BulkOutcome&) const = default;

    // One line for the trader, none when nothing was refused: "1 of 2
    // positions was not closed: <reason>"; with several refused, each reason
    // follows the symbols it held back ("EURUSD, GBPUSD: <reason>"). The
    // unconfirmed follow in a sentence of their own, never as not done, and
    // the records left out in one more.
    std::optional<QString> text() const;

private:
    std::optional<QString> refusedText() const;
    std::optional<QString> unconfirmedText() const;
};

} // namespace velmo
