/*
 * Escapes text into a whitespace-preserving paragraph so a tooltip shows it verbatim.
 */
#include "design/PlainToolTip.h"

namespace VLDesign {

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace VLDesign
