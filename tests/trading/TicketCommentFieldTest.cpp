/*
 * Checks the ticket's comment field. A static rule takes the edited text and the current comment
 * and decides what, if anything, to send. A counter and a cutter measure text in user-perceived
 * characters against a limit of 120. In the rule's cases both texts are trimmed of Unicode white
 * space and cut to 120 characters, and composed and decomposed forms compare equal. std::nullopt
 * means nothing to send, and an empty string clears the comment.
 */
#include "trading/TicketCommentField.h"

#include "QtPrinters.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using velmo::TicketCommentField;

namespace {

// Joins count copies of unit; a count of zero or less gives an empty string.
QString repeated(const QString& unit, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"); // two regional indicators: one character
const QString composed = QString::fromUtf8("caf\xC3\xA9");                // é as one code point
const QString decomposed = QString::fromUtf8("cafe\xCC\x81");             // e + combining acute

} // namespace

TEST(TicketCommentFieldTest, ChangeRule)
{
    const QString hundredTwenty = repeated("a", 120);
    // edited is the entry's text, current is the stored comment or none, and result is what
    // change() returns.
    struct Case {
        const char* name;
        QString edited;
        std::optional<QString> current;
        std::optional<QString> result;
    };
    // Traces: 130 letters are cut to 120 'a' and equal the current text, so nothing is sent. 119
    // 'd' and " tail" are cut to 119 'd' and a space, and that space is kept because no trim
    // follows the cut. 31 decomposed words are 124 characters and are cut to 30 words, which equal
    // 30 composed ones.
    const Case cases[] = {
        {"unchanged", "hedge", QString("hedge"), std::nullopt},
        {"white space around", " \n hedge\t\r\n", QString("hedge"), std::nullopt},
        {"current trimmed too", "hedge", QString("  hedge\u2028"), std::nullopt},
        {"empty, none before", "", std::nullopt, std::nullopt},
        {"blank, empty before", " \t\n", QString(""), std::nullopt},
        {"blank, blank before", "\u0085", QString("\u00a0 "), std::nullopt},
        {"cleared", "   ", QString("hedge"), QString("")},
        {"new comment", "  scalp \n", std::nullopt, QString("scalp")},
        {"130 whose first 120 equal", hundredTwenty + repeated("b", 10), hundredTwenty, std::nullopt},
        {"121 cut to 120", repeated("c", 121), QString("old"), repeated("c", 120)},
        {"flags count one each", repeated(flag, 121), repeated(flag, 120), std::nullopt},
        {"flags cut to 120", repeated(flag, 121), std::nullopt, repeated(flag, 120)},
        {"120th is a space", repeated("d", 119) + " tail", QString("old"), repeated("d", 119) + " "},
        {"normalisation forms equal", decomposed, composed, std::nullopt},
        {"decomposed counted per character", repeated(decomposed, 31), repeated(composed, 30), std::nullopt},
        {"a different comment", composed, QString("cafe"), composed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TicketCommentField::change(c.edited, c.current), c.result);
    }
}

TEST(TicketCommentFieldCut, CountsAndCutsUserPerceivedCharacters)
{
    EXPECT_EQ(TicketCommentField::counterText(""), "0/120");
    // "e" with a combining acute, and a flag made of two regional indicators, count once each.
    const QString accented = QStringLiteral("e\u0301");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
    // Each pair is six UTF-16 code units but two characters, so 100 pairs count 200, and the cut
    // keeps 60 pairs, ending on a flag.
    QString text;
    for (int i = 0; i < 100; ++i)
        text += accented + flag;
    EXPECT_EQ(TicketCommentField::counterText(text), "200/120");
    const QString cut = TicketCommentField::cut(text);
    EXPECT_EQ(TicketCommentField::counterText(cut), "120/120");
    EXPECT_TRUE(cut.endsWith(flag));

    // Typing past the limit is undone; a programmatic write is cut the same way.
    TicketCommentField field(QString(120, u'a'));
    QSignalSpy changed(&field, &TicketCommentField::textChanged);
    // Focus and a cursor at the end make the typed key append, which would take the text to 121
    // characters.
    field.entry()->setFocus();
    field.entry()->end(false);
    QTest::keyClicks(field.entry(), "b");
    EXPECT_EQ(field.text(), QString(120, u'a'));
    EXPECT_EQ(changed.count(), 0);
    field.setText(QString(200, u'c'));
    EXPECT_EQ(field.text(), QString(120, u'c'));
    EXPECT_EQ(field.counter()->text(), "120/120");
}
