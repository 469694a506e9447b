/*
 * Draws one text in a given font and a colour resolved from the palette at paint time. The text is
 * either a single line, elided to fit, or wrapped, with a height that follows the width through
 * Qt's height-for-width layout.
 */
#include "chart/pane/detail/PaneText.h"

#include "design/EnvironmentValues.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmo::chart::detail {

namespace {
constexpr int wrapFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
}

PaneText::PaneText(const QString& text, const QFont& font, Role role, bool wraps, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_role(std::move(role)), m_wraps(wraps)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A single line may shrink below its text width but never grows past it; a wrapping text takes
    // the width it is given and reports the height it needs there.
    QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

void PaneText::setText(const QString& text)
{
    // Setting the same text again does nothing and causes no relayout.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void PaneText::setRole(Role role)
{
    m_role = std::move(role);
    update();
}

QColor PaneText::color() const
{
    return m_role(VLDesign::Env::palette(this));
}

QSize PaneText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    if (m_wraps)
        return {200, heightForWidth(200)};
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

QSize PaneText::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // A wrapping text can narrow to 40 px; a single line can narrow to nothing, since it elides.
    return {m_wraps ? 40 : 0, int(std::ceil(metrics.height()))};
}

int PaneText::heightForWidth(int width) const
{
    if (!m_wraps)
        return sizeHint().height();
    const QFontMetricsF metrics(m_font);
    // Measured in a very tall box so the height is never clipped; a width of 0 or less is treated
    // as 1.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 100000), wrapFlags, m_text);
    return int(std::ceil(bounds.height()));
}

void PaneText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(color());
    if (m_wraps) {
        p.drawText(QRectF(rect()), wrapFlags, m_text);
        return;
    }
    const QFontMetricsF metrics(m_font);
    // A single line that does not fit the width is cut with a trailing ellipsis.
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(m_text, Qt::ElideRight, width()));
}

} // namespace velmo::chart::detail
