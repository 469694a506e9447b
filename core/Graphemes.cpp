/*
 * Walks QTextBoundaryFinder's grapheme boundaries to count clusters, to cut after a number of
 * them, or to cut within a UTF-16 budget without splitting a cluster.
 */
#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

namespace velmo {

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, int count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(graphemes.position());
    }
    // With fewer clusters than count, the whole text comes back.
    return text;
}

QString graphemePrefixWithin(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    if (units <= 0)
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    while (graphemes.toNextBoundary() != -1 && graphemes.position() <= units)
        fits = graphemes.position();
    // When no cluster fits, for example a surrogate pair plus a mark with units 2, text.at(1) is a
    // low surrogate, so two units are kept; with units 1, at(0) is a high surrogate and nothing is
    // kept.
    if (fits == 0)
        fits = text.at(units - 1).isHighSurrogate() ? units - 1 : units;
    return text.left(fits);
}

} // namespace velmo
