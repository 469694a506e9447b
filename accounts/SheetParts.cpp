/*
 * Shared widgets for the account sheets. sheetRowLayout computes the geometry SheetRow paints
 * with: the label at its full width and the value shortened into what is left. MessageLine fixes
 * its height by wrapping its text at kContentWidth and measures again whenever the text changes.
 * AccountHeaderCard paints a rounded card with the badge at the right and two shortened lines
 * between the avatar and the badge; the avatar child is placed on resize. SheetDivider fills its
 * one-point height with the border colour.
 */
#include "accounts/SheetParts.h"

#include "accounts/AccountChip.h"
#include "accounts/BrokerAvatar.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmo {

namespace {

QFont rowLabelFont() { return VLDesign::Font::system(11.5); }
// Tabular digits keep numbers in different rows the same width.
QFont rowValueFont() { return VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5, QFont::DemiBold)); }
QFont messageFont() { return VLDesign::Font::system(11); }
// The narrowest sheet (400) less its 18-point margins.
constexpr int kContentWidth = 364;
// Gap between a row's label and its value.
constexpr qreal kRowSpacing = 8;

} // namespace

SheetRowLayout sheetRowLayout(const QString& label, const QString& value, QSizeF size)
{
    // The label gets its natural width, but never more than the row's width.
    const qreal labelWidth = std::min(QFontMetricsF(rowLabelFont()).horizontalAdvance(label), size.width());
    // Clamped to the row width so valueWidth is never negative. Example: width 300 and label 60
    // give valueLeft 68 and valueWidth 232. A label 295 wide gives valueLeft 300 and leaves no
    // room for the value.
    const qreal valueLeft = std::min(labelWidth + kRowSpacing, size.width());
    const qreal valueWidth = size.width() - valueLeft;
    return {
        .labelRect = QRectF(0, 0, labelWidth, size.height()),
        .valueRect = QRectF(valueLeft, 0, valueWidth, size.height()),
        .shownValue = QFontMetricsF(rowValueFont()).elidedText(value, Qt::ElideRight, valueWidth),
    };
}

SheetDivider::SheetDivider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("divider"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void SheetDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), VLDesign::Env::palette(this).border());
}

SheetRow::SheetRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value)
{
    // The label doubles as the object name, so rows can be found by their label.
    setObjectName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height comes from the value font alone, so it is fixed once here and setValue leaves it
    // alone.
    setFixedHeight(sizeHint().height());
}

void SheetRow::setValue(const QString& value)
{
    // An equal value skips the repaint.
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QSize SheetRow::sizeHint() const
{
    // Natural width, with nothing shortened: label, gap, value.
    const qreal w = QFontMetricsF(rowLabelFont()).horizontalAdvance(m_label) + kRowSpacing
                  + QFontMetricsF(rowValueFont()).horizontalAdvance(m_value);
    // Value line height rounded up, plus 2.
    return QSize(int(std::ceil(w)), int(std::ceil(QFontMetricsF(rowValueFont()).height())) + 2);
}

void SheetRow::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const SheetRowLayout layout = sheetRowLayout(m_label, m_value, size());
    QPainter p(this);
    p.setFont(rowLabelFont());
    p.setPen(palette.muted());
    p.drawText(layout.labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    p.setFont(rowValueFont());
    p.setPen(palette.text());
    p.drawText(layout.valueRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, layout.shownValue);
}

MessageLine::MessageLine(const QString& text, PaletteRole colour, QWidget* parent)
    : QWidget(parent), m_text(text), m_colour(colour)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height comes from wrapping the text at the content width, not at the widget's actual
    // width.
    setFixedHeight(heightForWidth(kContentWidth));
}

void MessageLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // A new text can wrap to a different number of lines, so the height is fixed again.
    setFixedHeight(heightForWidth(kContentWidth));
    update();
}

int MessageLine::heightForWidth(int width) const
{
    // The width is kept at 1 or more and the box is 10000 tall, so only the wrapping width limits
    // the measured height.
    const QRectF bounds = QFontMetricsF(messageFont()).boundingRect(QRectF(0, 0, std::max(width, 1), 10000),
                                                                      Qt::TextWordWrap, m_text);
    return int(std::ceil(bounds.height()));
}

// The hint always uses the content width, whatever width the line is given.
QSize MessageLine::sizeHint() const { return QSize(kContentWidth, heightForWidth(kContentWidth)); }

void MessageLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(messageFont());
    // m_colour is a Palette member function called on the current palette, so the colour follows
    // the palette at each paint.
    p.setPen((VLDesign::Env::palette(this).*m_colour)());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

AccountHeaderCard::AccountHeaderCard(const QString& brokerName, const QString& serverName, bool demo, QWidget* parent)
    : QWidget(parent),
      m_broker(brokerName),
      m_server(serverName),
      m_demo(demo),
      m_avatar(new BrokerAvatar(brokerName, std::nullopt, avatarSize, this))
{
    setObjectName(QStringLiteral("AccountHeaderCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(60);
}

void AccountHeaderCard::setAccount(const QString& brokerName, const std::optional<QString>& brokerLogo,
                                   const QString& serverName, bool demo)
{
    // The avatar is updated on every call because the logo is not compared here; the check below
    // covers only the texts and the badge.
    m_avatar->setBroker(brokerName, brokerLogo);
    if (brokerName == m_broker && serverName == m_server && demo == m_demo)
        return;
    m_broker = brokerName;
    m_server = serverName;
    m_demo = demo;
    update();
}

QSize AccountHeaderCard::sizeHint() const { return QSize(380, 60); }

void AccountHeaderCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the avatar at x 14, vertically centred: (60 − 38) / 2 = 11.
    m_avatar->move(14, int(std::round((height() - avatarSize) / 2)));
}

void AccountHeaderCard::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the one-point border stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath card = VLDesign::roundedRectPath(box, 16);
    p.fillPath(card, palette.sheetCard());
    p.setPen(QPen(palette.sheetCardBorder(), 1));
    p.drawPath(card);

    constexpr qreal avatar = avatarSize;
    const qreal midY = height() / 2.0;

    const QSizeF badge = AccountTypeBadge::size(m_demo);
    // The badge sits 14 from the right edge, vertically centred.
    const QRectF badgeRect(width() - 14 - badge.width(), midY - badge.height() / 2, badge.width(), badge.height());
    AccountTypeBadge::paint(p, badgeRect, m_demo, palette);

    const QFont nameFont = VLDesign::Font::system(13.5, QFont::Bold);
    const QFont serverFont = VLDesign::Font::system(11.5);
    // Text starts at 14 + 38 + 11 = 63 and ends 11 before the badge.
    const qreal textX = 14 + avatar + 11;
    const qreal textWidth = badgeRect.left() - 11 - textX;
    const qreal nameHeight = QFontMetricsF(nameFont).height();
    const qreal serverHeight = QFontMetricsF(serverFont).height();
    // The name and server lines, with 1 point between them, are centred as one block.
    const qreal top = midY - (nameHeight + 1 + serverHeight) / 2;
    p.setFont(nameFont);
    p.setPen(palette.text());
    p.drawText(QRectF(textX, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(nameFont).elidedText(m_broker, Qt::ElideRight, textWidth));
    p.setFont(serverFont);
    p.setPen(palette.muted());
    p.drawText(QRectF(textX, top + nameHeight + 1, textWidth, serverHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(serverFont).elidedText(m_server, Qt::ElideRight, textWidth));
}

} // namespace velmo
