/*
 * Builds the modal sheet for one closed deal. contentFor turns the deal into DealSheetContent,
 * using the symbol's digits (5 when the model has no spec) and the account currency. cards turns
 * that content into the three cards VLModal stacks: a header painted by a lambda through
 * SheetCardView, then two LinesCard widgets whose values are real labels. Every card paints the
 * same rounded ground through paintSheetCard, in the palette its widget finds at paint time. The
 * sheet's title carries the deal id, and its one button, "Done", calls the given onClose.
 */
#include "trading/DealDetailSheet.h"

#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLButton.h"
#include "trading/PanelTableView.h"
#include "trading/detail/RoleLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

namespace {

// The ticket card's ground and border (radius 22), antialiased.
void paintSheetCard(QPainter& p, const QRect& rect, const VLDesign::Palette& palette)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the 1-pixel border on whole pixels, so it is not cut off at the
    // widget's edge.
    card.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    p.fillPath(card, palette.sheetCard());
    p.setPen(QPen(palette.sheetCardBorder(), 1));
    p.drawPath(card);
}

// A ticket card (radius 22) painted with its lines; no widget per line.
class SheetCardView : public QWidget {
public:
    // The paint function gets the widget's rect less `padding` on every side. The fixed height is
    // the content height plus twice the padding: the header's 66 with padding 14 gives 94.
    SheetCardView(qreal padding, std::function<void(QPainter&, const QRectF&, const VLDesign::Palette&)> paint,
                  int contentHeight)
        : m_padding(padding), m_paint(std::move(paint))
    {
        setFixedHeight(int(contentHeight + 2 * padding));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        paintSheetCard(p, rect(), palette);
        // The palette is read at each paint, so a palette change shows on the next repaint without
        // rebuilding the card.
        m_paint(p, QRectF(rect()).adjusted(m_padding, m_padding, -m_padding, -m_padding), palette);
    }

private:
    qreal m_padding;
    std::function<void(QPainter&, const QRectF&, const VLDesign::Palette&)> m_paint;
};

constexpr int kSheetWidth = 420;
// The card leaves 18 on each side of the 420 sheet, which gives 384. A line's row is the card less
// its padding on both sides, which gives 360.
constexpr int kCardWidth = kSheetWidth - 36;
constexpr int kLinesPadding = 12;
constexpr int kRowWidth = kCardWidth - 2 * kLinesPadding;
constexpr int kMinGap = 12;

// A card of label-and-value lines. The values are real labels so the trader
// can select and copy them, and a comment keeps its line breaks and wraps.
class LinesCard : public QWidget {
public:
    explicit LinesCard(const std::vector<SheetLine>& lines)
    {
        setObjectName(QStringLiteral("dealLines"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(kLinesPadding, kLinesPadding, kLinesPadding, kLinesPadding);
        column->setSpacing(0);
        // Each line becomes one row layout, in the given order. An empty list gives a card that is
        // only padding.
        for (const SheetLine& line : lines)
            column->addLayout(row(line));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintSheetCard(p, rect(), VLDesign::Env::palette(this));
    }

private:
    static QHBoxLayout* row(const SheetLine& line)
    {
        // These fonts are built once, on first use, and are shared by every row of every card.
        static const QFont labelFont = VLDesign::Font::system(12);
        static const QFont valueFont = VLDesign::Font::monospacedDigit(VLDesign::Font::system(12, QFont::DemiBold));
        auto* label = new detail::RoleLabel(line.label, labelFont,
                                            [](const VLDesign::Palette& p) { return p.textSecondary(); });
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The tone is copied into the lambda, so the colour function keeps no reference to `line`.
        const CellTone tone = line.tone;
        auto* value = new detail::RoleLabel(
            line.value, valueFont, [tone](const VLDesign::Palette& p) { return toneColor(p, tone); }, true);
        value->setObjectName(QStringLiteral("dealValue"));
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setCursor(Qt::IBeamCursor);
        // The sheet's width is fixed, so the value's wrapping width is known:
        // sized here, a wrapped label cannot make the layout guess its height.
        const int valueWidth = std::max(kRowWidth / 3, kRowWidth - label->sizeHint().width() - kMinGap);
        // heightForWidth gives the wrapped height at that fixed width, so a multi-line comment
        // gets its full height up front.
        value->setFixedSize(valueWidth, value->heightForWidth(valueWidth));
        auto* layout = new QHBoxLayout;
        // The 6 above and below set the gap between lines, because the column's own spacing is 0.
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(0);
        layout->addWidget(label, 0, Qt::AlignTop);
        // The spacer keeps at least kMinGap between label and value and takes any spare width,
        // which pushes the value to the right edge.
        layout->addSpacerItem(new QSpacerItem(kMinGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
        layout->addWidget(value, 0, Qt::AlignTop);
        return layout;
    }
};

QList<QWidget*> cards(const DealSheetContent& c)
{
    // The lambda captures `c` by value, so the header can still paint after cards has returned.
    auto* header = new SheetCardView(
        14,
        [c](QPainter& p, const QRectF& r, const VLDesign::Palette& palette) {
            // The side pill, then the symbol and the volume on one line.
            static const QFont tagFont = VLDesign::Font::system(10.5, QFont::DemiBold);
            static const QFont symbolFont = VLDesign::Font::system(15, QFont::Bold);
            static const QFont volumeFont = VLDesign::Font::system(11);
            static const QFont netFont = VLDesign::Font::monospacedDigit(VLDesign::Font::system(26, QFont::ExtraBold));
            const QString tag = c.buy ? QStringLiteral("Buy") : QStringLiteral("Sell");
            const QColor tint = c.buy ? palette.buy() : palette.sell();
            // The pill is the tag's text width plus 8 on each side and 20 high. It sits 2 below
            // the top so it centres on the 24-high symbol line.
            const qreal tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 16;
            const QRectF pill(r.left(), r.top() + 2, tagWidth, 20);
            QPainterPath path;
            path.addRoundedRect(pill, 10, 10);
            p.fillPath(path, VLDesign::withOpacity(tint, 0.16));
            p.setFont(tagFont);
            p.setPen(tint);
            p.drawText(pill, Qt::AlignCenter, tag);
            const QRectF line(pill.right() + 8, r.top(), r.width(), 24);
            p.setFont(symbolFont);
            p.setPen(palette.text());
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, c.symbol);
            // The volume starts 8 past the symbol's measured width, on the same 24-high line.
            const qreal symbolWidth = QFontMetricsF(symbolFont).horizontalAdvance(c.symbol) + 8;
            p.setFont(volumeFont);
            p.setPen(palette.textSecondary());
            p.drawText(line.adjusted(symbolWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, c.volume);
            p.setFont(netFont);
            p.setPen(toneColor(palette, c.netTone));
            // The net result sits below the 24-high line and an 8 gap, at top 32, in a 34-high
            // box. These three heights add up to the 66 passed as the content height.
            p.drawText(QRectF(r.left(), r.top() + 32, r.width(), 34), Qt::AlignLeft | Qt::AlignVCenter, c.net);
        },
        24 + 8 + 34);
    auto* details = new LinesCard(c.details);
    auto* money = new LinesCard(c.money);
    for (QWidget* card : {static_cast<QWidget*>(header), static_cast<QWidget*>(details), static_cast<QWidget*>(money)})
        card->setMinimumWidth(kCardWidth);
    return {header, details, money};
}

DealSheetContent contentFor(const TerminalModel& model, const Deal& deal)
{
    const auto spec = model.spec(deal.symbol);
    return dealSheetContent(deal, spec ? spec->digits : 5, model.currency());
}

} // namespace

// contentFor runs twice: once for the cards handed to the VLModal base, which is built first, and
// once for m_content. Both runs read the same model state at this moment.
DealDetailSheet::DealDetailSheet(TerminalModel& model, const Deal& deal, std::function<void()> onClose,
                                 QWidget* parent)
    : VLModal(QStringLiteral("Trade #") + QString::number(deal.id), kSheetWidth, onClose,
              cards(contentFor(model, deal)),
              {new VLDesign::VLButton(QStringLiteral("Done"), std::nullopt, VLDesign::VLTone::primary, false, true,
                                      onClose)},
              parent),
      m_content(contentFor(model, deal))
{
    setObjectName(QStringLiteral("DealDetailSheet"));
}

} // namespace velmo
