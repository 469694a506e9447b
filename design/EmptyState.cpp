/*
 * Builds the placeholder as one column: equal stretches above and below centre the block
 * vertically, and each piece sits horizontally centred with fixed gaps of 10 after the icon, 4
 * after the title and 14 before the button. The detail label gets a fixed size measured once from
 * its text, so later changes to its text or font do not resize it. Colours come from the
 * environment's palette at construction and again on each environment change event.
 */
#include "design/EmptyState.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLButton.h"

#include <QLabel>
#include <QVBoxLayout>

namespace VLDesign {

namespace {

constexpr int detailMaxWidth = 320;

// Only the WindowText role changes; the label keeps its other palette roles.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, color);
    widget->setPalette(colours);
}

} // namespace

EmptyState::EmptyState(std::optional<VLIcon::Name> icon, const QString& title, const QString& detail,
                       std::optional<Action> action, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_detail(new QLabel(detail, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    if (icon) {
        m_icon = new VLIcon(*icon, 24, 1.6, this);
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        column->addSpacing(10);
    }

    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Font::vlBody());
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    column->addSpacing(4);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(Font::vlCaption());
    m_detail->setAlignment(Qt::AlignHCenter);
    m_detail->setWordWrap(true);
    // A box layout does not ask an aligned label for its height at a given
    // width, so the wrapped size is fixed here: up to 320 wide, as tall as
    // the lines need.
    const QRect wrapped = QFontMetrics(m_detail->font())
                              .boundingRect(QRect(0, 0, detailMaxWidth, QWIDGETSIZE_MAX),
                                            Qt::TextWordWrap | Qt::AlignHCenter, detail);
    // Adds one pixel beyond the measured width, capped at 320: a text measuring 180 gets 181, and
    // a text wrapped to the full 320 stays at 320.
    const int detailWidth = std::min(detailMaxWidth, wrapped.width() + 1);
    // The height is the label's own height at that width, so it covers as many lines as the label
    // wraps to.
    m_detail->setFixedSize(detailWidth, m_detail->heightForWidth(detailWidth));
    column->addWidget(m_detail, 0, Qt::AlignHCenter);

    if (action) {
        column->addSpacing(14);
        m_button = new VLButton(action->title, std::nullopt, VLTone::primary, false, true, std::move(action->handler),
                                this);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    // Runs once here so the first paint already has palette colours; event() repeats it after each
    // environment change.
    applyPalette();
}

bool EmptyState::event(QEvent* event)
{
    if (Environment::isChange(event))
        applyPalette();
    return QWidget::event(event);
}

void EmptyState::applyPalette()
{
    // The palette is read once per call; the icon's colour is set only when an icon was made.
    const Palette palette = Env::palette(this);
    if (m_icon)
        m_icon->setColor(palette.muted());
    setTextColor(m_title, palette.textSecondary());
    setTextColor(m_detail, palette.muted());
}

} // namespace VLDesign
