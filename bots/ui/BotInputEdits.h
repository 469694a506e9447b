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
// Numbers are never guessed: a text that is not one, or an "int" with a
// fraction, refuses the whole set with the first such input's problem.
TypedInputs buildTypedInputs(const std::vector<BotInput>& inputs, const BotInputEdits& edits);

} // namespace velmo
