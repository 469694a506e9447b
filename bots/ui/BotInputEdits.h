#pragma once
// The trader's edits of a bot's inputs, held by the view that hosts the
// controls (the instance view or the configure sheet), keyed by input name.
// A key exists only once its control was touched; a present key wins over the
// input's own value, the empty text included.
#include "core/BotRecords.h"

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace velmo {

struct BotInputEdits {
    QHash<QString, QString> values; // typed texts and chosen option values
    QHash<QString, bool> flags;     // switch positions of "bool" inputs

    bool operator==(const BotInputEdits&) const = default;
};

// The typed inputs sent to the platform as the JSON object "inputs", or the
// reason they cannot be sent.
struct TypedInputs {
    nlohmann::json inputs = nlohmann::json::object();
    // "“LABEL” needs a number." when a number input holds no number; nothing is sent then.
    std::optional<QString> problem;
};

// Every "bool" input with its position; every other touched, non-empty input:
// "int" as a 64-bit integer, "num", "lots", "price" and "duration" as a number
// (sign kept, "," read as the decimal point, digits of any script), any other
// type as its text.
// Numbers are never guessed: a text that is not one, or an "int" with any
// point or comma in it ("1,000" reads two ways), refuses the whole set with the first such input's problem.
// A typed number outside the input's declared min and max, or off its step
// (counted from the min), refuses the set too: "“Lots” takes 0.01 to 2, in
// steps of 0.01." What the platform already holds is never checked here.
TypedInputs buildTypedInputs(const std::vector<BotInput>& inputs, const BotInputEdits& edits);
// "0.01 to 2, in steps of 0.01", "10 or more", "up to 5", "steps of 5"; none
// for an input that declares no bounds.
std::optional<QString> boundsText(const BotInput& input);
// The input's problem for `value` outside its bounds.
std::optional<QString> outOfBounds(const BotInput& input, double value);

} // namespace velmo
