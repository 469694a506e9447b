/*
 * Checks graphemeCount and graphemePrefix on text where one visible character spans several UTF-16
 * units. The cases are combining accents, flag pairs, joined emoji, CR LF and a lone surrogate.
 * graphemePrefix(text, n) keeps the first n clusters, is empty for n of 0 or less, and returns the
 * whole text when n exceeds the count.
 */
#include "core/Graphemes.h"

#include <gtest/gtest.h>

namespace {

struct GraphemeRow {
    const char* name;
    QString text;
    int count;
    QString firstOne;
    QString firstTwo;
};

// Each row counts what a person sees, whatever the UTF-16 length.
TEST(Graphemes, CountAndPrefixAtTheEdges)
{
    // Each regional indicator takes two UTF-16 units, so flags.left(4) is exactly the first flag.
    const QString flags = QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const GraphemeRow rows[] = {
        {"empty", QString(), 0, QString(), QString()},
        {"one letter", QStringLiteral("a"), 1, QStringLiteral("a"), QStringLiteral("a")},
        {"letters", QStringLiteral("abc"), 3, QStringLiteral("a"), QStringLiteral("ab")},
        {"combining accent", QString::fromUtf8("e\u0301x"), 2, QString::fromUtf8("e\u0301"), QString::fromUtf8("e\u0301x")},
        {"flag pairs", flags, 2, flags.left(4), flags},
        {"joined family", family + u'!', 2, family, family + u'!'},
        {"CR LF is one", QStringLiteral("\r\nz"), 2, QStringLiteral("\r\n"), QStringLiteral("\r\nz")},
        {"lone surrogate", QString(QChar(0xD800)) + u'b', 2, QString(QChar(0xD800)), QString(QChar(0xD800)) + u'b'},
    };
    for (const GraphemeRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(velmo::graphemeCount(row.text), row.count);
        EXPECT_EQ(velmo::graphemePrefix(row.text, 1), row.firstOne);
        EXPECT_EQ(velmo::graphemePrefix(row.text, 2), row.firstTwo);
        EXPECT_EQ(velmo::graphemePrefix(row.text, 0), QString());
        EXPECT_EQ(velmo::graphemePrefix(row.text, -1), QString());
        // Asking for one more cluster than exists must return the text unchanged, not cut or pad
        // it.
        EXPECT_EQ(velmo::graphemePrefix(row.text, row.count + 1), row.text);
    }
}

} // namespace
