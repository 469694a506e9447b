/*
 * Builds the modal sheet card as a vertical stack: a title row with an elided one-line title and a
 * close button, a framed scrolling body, and an optional footer row whose items sit around at most
 * one stretch. The close button only forwards to the stored callback. The Tab order is set once,
 * on first show, after the caller has filled the body. sizeHint reports the height at the card's
 * fixed width, so whoever places the card can size it before the layout has run.
 */
#include "design/VLModal.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/ScrollBodyFrame.h"
#include "design/TabOrder.h"
#include "design/Tokens.h"
#include "design/VLScroll.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <utility>

namespace VLDesign {

namespace {

// The title on one line, cut short when too long.
class TitleText : public QWidget {
public:
    explicit TitleText(const QString& text) : m_text(text)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height is fixed to one line of the title font, so a long title never adds a line;
        // only the width is trimmed.
        setFixedHeight(int(std::ceil(QFontMetricsF(font()).height())));
        setAccessibleName(text);
    }
    static QFont font() { return Font::system(VLModal::titleSize, QFont::ExtraBold); }
    QSize sizeHint() const override
    {
        // The hint is the full unelided width, while a zero minimum lets the layout squeeze the
        // title and paintEvent elide it.
        return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))), height()};
    }
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Env::palette(this).text());
        // Elision is redone at each paint for the current width, so a title 300 px wide drawn in
        // 200 px ends in an ellipsis.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// Preferred, Minimum and Expanding policies carry GrowFlag and get no alignment, so they span the
// row; Fixed and Maximum widgets sit at the left at their hinted width.
Qt::Alignment leadingUnlessGrowing(const QWidget* widget)
{
    return (widget->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag) ? Qt::Alignment() : Qt::AlignLeft;
}

} // namespace

VLModal::VLModal(const QString& title, qreal width, std::function<void()> onClose, const QList<QWidget*>& content,
                 const QList<FooterItem>& footer, QWidget* parent)
    : detail::Card(Radius::modal, parent), m_title(title), m_onClose(std::move(onClose))
{
    Env::inSheet.set(this, true);
    setInertKeys(true);
    // The width is rounded and fixed (420.6 gives 421), and the Fixed policy leaves only the
    // height to follow the content.
    setFixedWidth(int(std::round(width)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(18, 16, 18, 12);
    titleLayout->setSpacing(10);
    titleLayout->addWidget(new TitleText(title), 1);
    // The button never closes the card itself; it calls m_onClose when one is set.
    m_close = new detail::CloseButton([this] {
        if (m_onClose)
            m_onClose();
    });
    titleLayout->addWidget(m_close, 0, Qt::AlignVCenter);
    stack->addWidget(m_titleRow);

    m_body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(18, 0, 18, 12);
    bodyLayout->setSpacing(12);
    for (QWidget* w : content)
        bodyLayout->addWidget(w, 0, leadingUnlessGrowing(w));
    // The trailing stretch keeps the content at the top when the frame is taller than the body.
    bodyLayout->addStretch(1);
    m_scroll = new VLScroll(m_body);
    // A body that scrolls is a Tab stop of its own: it reads as the sheet.
    if (auto* area = m_scroll->findChild<QScrollArea*>())
        area->setAccessibleName(title);
    // The body's edges stay in line with the footer's whether or not it scrolls.
    m_scroll->keepBarInPadding(bodyLayout, 18);
    // The frame caps the body at maximumBodyHeight; stretch factor 1 gives it the stack's extra
    // height.
    auto* frame = new ScrollBodyFrame(m_body, m_scroll, {.maximum = maximumBodyHeight, .shrinkTo = 48});
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    stack->addWidget(frame, 1);

    // With no footer items m_footerRow stays null, which orderKeys checks.
    if (!footer.isEmpty()) {
        m_footerRow = new QWidget;
        auto* footerLayout = new QHBoxLayout(m_footerRow);
        footerLayout->setContentsMargins(18, 4, 18, 18);
        footerLayout->setSpacing(10);
        layOutFooter(footerLayout, footer);
        stack->addWidget(m_footerRow);
    }
}

// Items keep their given order. Leading items before the first other item go ahead of the single
// stretch; a leading item after a trailing one lands on the right. For example, [A leading, B
// trailing, C leading] gives A, stretch, B, C, and [A leading] alone gives A, then the stretch.
void VLModal::layOutFooter(QHBoxLayout* row, const QList<FooterItem>& footer)
{
    const bool filled = std::any_of(footer.begin(), footer.end(),
                                    [](const FooterItem& item) { return item.placement == FooterPlacement::fullWidth; });
    // Starting true when any item is full-width means no stretch is ever added, so those items
    // share the row.
    bool sprung = filled;
    const auto spring = [&] {
        // std::exchange returns the old flag and sets it, so the stretch is added at most once.
        if (!std::exchange(sprung, true))
            row->addStretch(1);
    };
    for (const FooterItem& item : footer) {
        if (item.placement == FooterPlacement::leading && !sprung) {
            row->addWidget(item.widget, 0, Qt::AlignVCenter);
            continue;
        }
        spring();
        if (item.placement == FooterPlacement::fullWidth) {
            QSizePolicy policy = item.widget->sizePolicy();
            policy.setHorizontalPolicy(QSizePolicy::Expanding);
            item.widget->setSizePolicy(policy);
            // Any maximum width the widget had is cleared, so it can fill its share.
            item.widget->setMaximumWidth(QWIDGETSIZE_MAX);
            row->addWidget(item.widget, 1, Qt::AlignVCenter);
        } else {
            row->addWidget(item.widget, 0, Qt::AlignVCenter);
        }
    }
    // Only leading widgets: the space still follows them.
    spring();
}

void VLModal::revealInBody(QWidget* widget, int marginPx)
{
    QScrollArea* area = m_scroll->scrollArea();
    // It does nothing when there is no scroll area, no body inside it, or no widget.
    if (!area || !area->widget() || !widget)
        return;
    // The widget may have only just been shown: let the body take its new
    // height before measuring where the widget sits.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The margin applies only vertically; the x margin is 0.
    area->ensureWidgetVisible(widget, 0, marginPx);
}

QSize VLModal::sizeHint() const
{
    QSize size = detail::Card::sizeHint();
    // The card's own width, not its texts' unwrapped one: a height asked for
    // at the hinted width must be the height it has there.
    size.setWidth(minimumWidth());
    // minimumWidth equals the fixed width set in the constructor, so wrapped labels count their
    // lines at the width they will have.
    if (layout()->hasHeightForWidth())
        size.setHeight(layout()->totalHeightForWidth(minimumWidth()));
    return size;
}

void VLModal::orderKeys()
{
    // Only the footer row is moved, after the scroll; without a footer this changes nothing.
    if (m_footerRow)
        placeAfter(m_scroll, {m_footerRow});
}

void VLModal::showEvent(QShowEvent* event)
{
    // The sheets build their bodies after this frame is made: ordered once they have.
    if (!std::exchange(m_ordered, true))
        orderKeys();
    detail::Card::showEvent(event);
}

Shadow VLModal::shadow() const
{
    return {Shade::modal(Env::palette(this).isDark()), 30, QPointF(0, 8)};
}

void VLModal::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the rounded path is filled, leaving the corners unpainted; the shadow is not drawn
    // here.
    painter.fillPath(roundedRectPath(rect(), cornerRadius()), Env::palette(this).sheetFill());
}

} // namespace VLDesign
