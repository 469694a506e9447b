/*
 * Builds the trader's summary of a bulk close or cancel from up to three sentences. refusedText
 * states the refusals, unconfirmedText adds the records whose reply was lost, and text adds the
 * records left out. Each layer calls the one beneath it and appends its own sentence after a
 * space, or stands alone when the lower layer returns nothing. The result is therefore nullopt
 * only when refused, unconfirmed and leftOut are all empty.
 */
#include "core/BulkOutcome.h"

#include <QStringList>

namespace velmo {

// For example, a close with leftOut holding only EURUSD gives "EURUSD was left out: an earlier
// close of it may still go through."
std::optional<QString> BulkOutcome::text() const
{
    std::optional<QString> said = unconfirmedText();
    if (leftOut.empty())
        return said;
    QStringList symbols;
    for (const Refusal& record : leftOut)
        symbols.append(record.symbol);
    const bool one = leftOut.size() == 1;
    const bool closing = kind == Kind::close;
    const QString line =
        QStringLiteral("%1 %2 left out: %3 of %4 may still go through.")
            .arg(symbols.join(QStringLiteral(", ")), one ? QStringLiteral("was") : QStringLiteral("were"),
                 closing ? (one ? QStringLiteral("an earlier close") : QStringLiteral("earlier closes"))
                         : (one ? QStringLiteral("an earlier cancel") : QStringLiteral("earlier cancels")),
                 one ? QStringLiteral("it") : QStringLiteral("them"));
    // The lower sentences come first, so refusals precede unconfirmed records, which precede those
    // left out.
    return said ? *said + u' ' + line : line;
}

// For example, a cancel with A and B unconfirmed gives "The A, B orders are not cancelled yet: the
// platform did not answer and may still cancel them."
std::optional<QString> BulkOutcome::unconfirmedText() const
{
    std::optional<QString> said = refusedText();
    if (unconfirmed.empty())
        return said;
    QStringList symbols;
    for (const Refusal& record : unconfirmed)
        symbols.append(record.symbol);
    const bool one = unconfirmed.size() == 1;
    const bool closing = kind == Kind::close;
    const QString noun = closing ? (one ? QStringLiteral("position is") : QStringLiteral("positions are"))
                                 : (one ? QStringLiteral("order is") : QStringLiteral("orders are"));
    const QString line = QStringLiteral("The %1 %2 not %3 yet: the platform did not answer and may still %4 %5.")
                             .arg(symbols.join(QStringLiteral(", ")), noun,
                                  closing ? QStringLiteral("closed") : QStringLiteral("cancelled"),
                                  closing ? QStringLiteral("close") : QStringLiteral("cancel"),
                                  one ? QStringLiteral("it") : QStringLiteral("them"));
    return said ? *said + u' ' + line : line;
}

// The noun's number follows tried, while the verb's follows the refusal count. For example, 1
// refused of 2 tried gives "1 of 2 positions was not closed: ".
std::optional<QString> BulkOutcome::refusedText() const
{
    if (refused.empty())
        return std::nullopt;
    const bool closing = kind == Kind::close;
    const QString noun = closing ? (tried == 1 ? QStringLiteral("position") : QStringLiteral("positions"))
                                 : (tried == 1 ? QStringLiteral("pending order") : QStringLiteral("pending orders"));
    const QString verb = (refused.size() == 1 ? QStringLiteral("was not ") : QStringLiteral("were not ")) +
                         (closing ? QStringLiteral("closed") : QStringLiteral("cancelled"));
    const QString head = QStringLiteral("%1 of %2 %3 %4: ").arg(refused.size()).arg(tried).arg(noun, verb);
    // With a single refusal, only its reason follows, with no symbol.
    if (refused.size() == 1)
        return head + refused.front().reason;
    // The symbols each reason held back, reasons in the order first met.
    QStringList reasons;
    // symbols[i] holds the symbols for reasons[i]; the two lists always grow together.
    QList<QStringList> symbols;
    // Reasons group only on an exact text match. For example, refusals A:r1, B:r2 and C:r1 of 3
    // tried closes give "3 of 3 positions were not closed: A, C: r1 B: r2".
    for (const Refusal& refusal : refused) {
        const qsizetype at = reasons.indexOf(refusal.reason);
        if (at >= 0) {
            symbols[at].append(refusal.symbol);
            continue;
        }
        reasons.append(refusal.reason);
        symbols.append(QStringList{refusal.symbol});
    }
    QStringList parts;
    for (qsizetype i = 0; i < reasons.size(); ++i)
        parts.append(symbols[i].join(QStringLiteral(", ")) + QStringLiteral(": ") + reasons[i]);
    return head + parts.join(QLatin1Char(' '));
}

} // namespace velmo
