/*
 * Paints one clickable broker row and runs a caller-supplied action when it is clicked. The
 * constructor fixes the height from the avatar and vertical padding, forwards clicks to the
 * action, and repaints when the logo cache reports this broker's logo. Enter and leave events set
 * the hover flag that paintEvent uses for the rounded highlight. Painting works from the right
 * edge inward: the chevron, then the server count before it, and the name gets whatever width is
 * left between the avatar and the count.
 */
#include "accounts/BrokerRow.h"

#include "accounts/BrokerAvatar.h"
#include "accounts/BrokerLogoCache.h"
#include "accounts/SignInRules.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QPainter>

namespace velmo {

namespace {

// Avatar side length; the row height is 34 + 2 × 11 = 56.
constexpr qreal kRowAvatar = 34;
constexpr qreal kRowGap = 11;
constexpr qreal kRowPadX = 12;
constexpr qreal kRowPadY = 11;
constexpr qreal kRowChevron = 12;

} // namespace

// With no cache given, the shared cache is used; it is held by reference, so it must outlive the
// row.
BrokerRow::BrokerRow(const Broker& broker, std::function<void()> action, QWidget* parent, BrokerLogoCache* cache)
    : QAbstractButton(parent), m_broker(broker), m_cache(cache ? *cache : BrokerLogoCache::shared())
{
    setFixedHeight(int(kRowAvatar + 2 * kRowPadY));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    VLDesign::keyboardButton(this, broker.name, 12);
    // The action is moved into the slot; an empty std::function makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // imageReady fires for every logo the cache loads, so the row repaints only when the logo
    // matches its own broker's.
    connect(&m_cache, &BrokerLogoCache::imageReady, this, [this](const QString& logo) {
        if (m_broker.logo == logo)
            update();
    });
}

// 300 is only the preferred width; the Expanding policy lets the row stretch.
QSize BrokerRow::sizeHint() const { return {300, int(kRowAvatar + 2 * kRowPadY)}; }

void BrokerRow::enterEvent(QEnterEvent* event)
{
    // The flag is set here by hand and read in paintEvent.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BrokerRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BrokerRow::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovering)
        p.fillPath(VLDesign::roundedRectPath(QRectF(rect()), 12), palette.selection());

    const qreal mid = height() / 2.0;
    BrokerAvatar::paint(p, QRectF(kRowPadX, mid - kRowAvatar / 2, kRowAvatar, kRowAvatar), m_broker.name, m_broker.logo, palette,
                        m_cache);

    // Example: at width 300, right is 288 and the chevron spans 276 to 288.
    const qreal right = width() - kRowPadX;
    VLDesign::VLWebIcon::paint(p, VLDesign::WebIcons::chevronRight,
                               QRectF(right - kRowChevron, mid - kRowChevron / 2, kRowChevron, kRowChevron), 2, palette.muted());

    const QFont countFont = VLDesign::Font::system(11);
    const QString count = signin::serverCountText(m_broker.servers);
    const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    // The count ends 11 before the chevron; at width 300 that is 288 − 12 − 11 = 265.
    const qreal countRight = right - kRowChevron - kRowGap;
    p.setFont(countFont);
    p.setPen(palette.muted());
    // The box is one point wider than the measured text and right-aligned, so the count ends at
    // countRight.
    p.drawText(QRectF(countRight - countWidth - 1, 0, countWidth + 1, height()), Qt::AlignRight | Qt::AlignVCenter,
               count);

    const QFont nameFont = VLDesign::Font::system(13.5, QFont::Bold);
    const qreal nameLeft = kRowPadX + kRowAvatar + kRowGap;
    // Example: width 300 and a count 40 wide give nameLeft 57 and 265 − 40 − 11 − 57 = 157. The
    // value is clamped at 0 when the count crowds the name out.
    const qreal nameWidth = std::max<qreal>(0, countRight - countWidth - kRowGap - nameLeft);
    p.setFont(nameFont);
    p.setPen(palette.text());
    p.drawText(QRectF(nameLeft, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(nameFont).elidedText(m_broker.name, Qt::ElideRight, int(nameWidth)));
    // Drawn last so the ring sits above everything else.
    VLDesign::FocusRing::paint(p, this);
}

} // namespace velmo
