#pragma once
// printf-style texts of one double with their C meaning and no locale: the
// exact binary value is rounded, ties to even ("%.1f" of 0.25 is "0.2", of
// 0.35 is "0.3" since 0.35 is stored just below), with a full stop always.
// Qt's own fixed conversion rounds ties away from zero, so number texts that
// are written as C formats go through here.
#include <QString>

#include <optional>

namespace VLDesign {

// Text around one %f, %F, %e, %E, %g or %G conversion with optional flags
// (-+ 0#), width and precision (up to 100), and %% for a percent sign; none
// for a format without exactly one such conversion.
std::optional<QString> tryCFormat(const QString& format, double value);
// tryCFormat for a format the caller writes itself; an empty text should it
// not hold one conversion.
QString cFormat(const char* format, double value);

} // namespace VLDesign
