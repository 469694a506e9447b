// Fuzzes the typed-number reader every number field goes through: any text (UTF-8, any
// script's digits) reads as one finite number or as none, never as some other number.
#include "core/Fmt.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<std::string> folded = velmo::Fmt::foldTyped(typed);
    if (folded) {
        for (const char c : *folded)
            check(static_cast<unsigned char>(c) < 0x80);
    }
    const std::optional<double> read = velmo::Fmt::readTyped(typed);
    if (!read)
        return 0;
    // A text that reads folds, and reads the same through its folded ASCII.
    check(folded.has_value() && std::isfinite(*read));
    const std::optional<double> again = velmo::Fmt::readTyped(QString::fromStdString(*folded));
    check(again && *again == *read);
    return 0;
}
