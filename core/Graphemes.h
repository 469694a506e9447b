#pragma once
// Text length as a person counts it: user-perceived characters (grapheme
// clusters), so an accent or an emoji sequence is never cut in two.
#include <QString>

namespace velmo {

// User-perceived characters of `text`.
int graphemeCount(const QString& text);
// The first `count` user-perceived characters of `text` (none for a count of zero or less).
QString graphemePrefix(const QString& text, int count);
// The longest prefix of `text` at most `units` UTF-16 units long that ends
// between user-perceived characters; when not even the first one fits,
// between code points.
QString graphemePrefixWithin(const QString& text, qsizetype units);

} // namespace velmo
