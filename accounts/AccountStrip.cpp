/*
 * Paints one row of account figures: label and value pairs laid out from the left, then the open
 * profit or loss pinned to the right edge. groupPlaces computes every position, and paintEvent,
 * sizeHint and the accessible items all read from it, so text, size and accessible areas agree.
 * setFigures and setProblem change the shown state only when it differs. While there is a problem,
 * the values are dimmed and a warning dot with text fills the space between the figures and the
 * profit.
 */
#include "accounts/AccountStrip.h"

#include "accounts/AccountText.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/PaintedAccessible.h"
#include "design/PlainToolTip.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmo {

namespace {

// Spacing in pixels used by groupPlaces, sizeHint and paintProblem.
constexpr qreal kPadding = 12;
constexpr qreal kGroupGap = 18;
constexpr qreal kItemGap = 5;
constexpr qreal kProfitGap = 6;
constexpr qreal kProblemDot = 6;

QFont labelFont() { return VLDesign::Font::system(11); }
QFont valueFont() { return VLDesign::Font::monospacedDigit(VLDesign::Font::system(11, QFont::DemiBold)); }
QFont profitFont() { return VLDesign::Font::monospacedDigit(VLDesign::Font::system(12.5, QFont::Bold)); }
const QString kProfitLabel = QStringLiteral("Open P/L:");

} // namespace

AccountStrip::AccountStrip(const Snapshot& snapshot, const QString& currency, QWidget* parent)
    : QWidget(parent), m_snapshot(snapshot), m_currency(currency)
{
    setObjectName(QStringLiteral("AccountStrip"));
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each figure reads as its label with its value, as painted.
    VLDesign::exposePaintedItems(this, QAccessible::Grouping, [this] {
        QList<VLDesign::PaintedItem> figures;
        const std::vector<StripItem> items = stripItems(m_snapshot, m_currency);
        const std::vector<GroupPlace> places = groupPlaces();
        // A trailing colon is dropped from the name, so "Open P/L:" is read as "Open P/L". Each
        // item's area spans its label and value above the bottom rule.
        const auto figure = [&](const QString& label, const QString& value, const GroupPlace& place) {
            QString name = label;
            if (name.endsWith(QLatin1Char(':')))
                name.chop(1);
            const QRectF area(place.labelX, 0, place.right - place.labelX, stripHeight - 1);
            figures.append(VLDesign::PaintedItem::text(name, value, area.toAlignedRect()));
        };
        for (size_t i = 0; i < items.size(); ++i)
            figure(items[i].label, items[i].value, places[i]);
        figure(kProfitLabel, openProfitText(m_snapshot.floating, m_currency), places.back());
        return figures;
    });
    setAccessibleName(QStringLiteral("Account"));
}

void AccountStrip::setFigures(const Snapshot& snapshot, const QString& currency)
{
    if (snapshot == m_snapshot && currency == m_currency)
        return;
    m_snapshot = snapshot;
    m_currency = currency;
    // Value widths change with the figures, so the size hint is invalidated along with the repaint
    // and the accessible items.
    updateGeometry();
    update();
    VLDesign::paintedItemsChanged(this);
}

void AccountStrip::setProblem(const std::optional<QString>& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    setToolTip(VLDesign::plainToolTip(problem.value_or(QString())));
    setAccessibleDescription(problem.value_or(QString()));
    update();
}

// Returns one place per strip item, in order, and then the profit place last. For example, with
// width 800 and a profit text 60 wide, right is 788 and valueX is 728. The label sits 6 further
// left. If the items already reach past that point, right moves out instead and the profit follows
// them.
std::vector<AccountStrip::GroupPlace> AccountStrip::groupPlaces() const
{
    const QFontMetricsF label(labelFont());
    const QFontMetricsF value(valueFont());
    std::vector<GroupPlace> places;
    qreal x = kPadding;
    for (const StripItem& item : stripItems(m_snapshot, m_currency)) {
        GroupPlace place;
        place.labelX = x;
        place.valueX = x + label.horizontalAdvance(item.label) + kItemGap;
        place.right = place.valueX + value.horizontalAdvance(item.value);
        places.push_back(place);
        x = place.right + kGroupGap;
    }
    const qreal profitWidth = QFontMetricsF(profitFont()).horizontalAdvance(openProfitText(m_snapshot.floating, m_currency));
    GroupPlace profit;
    profit.right = std::max<qreal>(width() - kPadding, x + label.horizontalAdvance(kProfitLabel) + kProfitGap + profitWidth);
    profit.valueX = profit.right - profitWidth;
    profit.labelX = profit.valueX - kProfitGap - label.horizontalAdvance(kProfitLabel);
    places.push_back(profit);
    return places;
}

// The width at which the profit sits right after the last item with one group gap, which is the
// narrowest width that does not push it.
QSize AccountStrip::sizeHint() const
{
    const std::vector<GroupPlace> places = groupPlaces();
    const qreal left = places[places.size() - 2].right + kGroupGap;
    const qreal profit = places.back().right - places.back().labelX;
    return QSize(int(std::ceil(left + profit + kPadding)), stripHeight);
}

// A zero figure uses the plain text colour, with neither up nor down.
QColor AccountStrip::profitColour(double floating, const VLDesign::Palette& palette)
{
    switch (figureSign(floating)) {
    case FigureSign::positive:
        return palette.up();
    case FigureSign::negative:
        return palette.down();
    case FigureSign::zero:
        break;
    }
    return palette.text();
}

void AccountStrip::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surfaceSunken());
    // The bottom pixel row is the rule, and the text row above stops short of it.
    p.fillRect(QRectF(0, stripHeight - 1, width(), 1), palette.gridline());

    const std::vector<StripItem> items = stripItems(m_snapshot, m_currency);
    const std::vector<GroupPlace> places = groupPlaces();
    const QRectF row(0, 0, width(), stripHeight - 1);
    const auto draw = [&](qreal x, const QFont& font, const QColor& colour, const QString& text) {
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(x, row.top(), QFontMetricsF(font).horizontalAdvance(text) + 1, row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
    // Figures that stopped following the platform are dimmed.
    const QColor value = m_problem ? palette.textTertiary() : palette.text();
    for (size_t i = 0; i < items.size(); ++i) {
        draw(places[i].labelX, labelFont(), palette.muted(), items[i].label);
        draw(places[i].valueX, valueFont(), value, items[i].value);
    }
    const QColor profit = m_problem ? palette.textTertiary() : profitColour(m_snapshot.floating, palette);
    draw(places.back().labelX, labelFont(), palette.muted(), kProfitLabel);
    draw(places.back().valueX, profitFont(), profit, openProfitText(m_snapshot.floating, m_currency));
    if (m_problem)
        paintProblem(p, places[places.size() - 2].right + kGroupGap, places.back().labelX - kGroupGap, palette);
}

void AccountStrip::paintProblem(QPainter& p, qreal left, qreal right, const VLDesign::Palette& palette)
{
    // With no room for the dot, nothing is drawn. With room for the dot but not the text, only the
    // dot shows. Otherwise the message is cut with an ellipsis to fit.
    if (right - left < kProblemDot)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.warning());
    const qreal midY = (stripHeight - 1) / 2.0;
    p.drawEllipse(QRectF(left, midY - kProblemDot / 2, kProblemDot, kProblemDot));
    const qreal textLeft = left + kProblemDot + kItemGap;
    if (right <= textLeft)
        return;
    const QFontMetricsF metrics(labelFont());
    p.setFont(labelFont());
    p.setPen(palette.warning());
    p.drawText(QRectF(textLeft, 0, right - textLeft, stripHeight - 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(*m_problem, Qt::ElideRight, right - textLeft));
}

} // namespace velmo
