/*
 * Turns the account's records into price-level lines and paints them. levelLines runs a Builder
 * over positions, then pending orders, then alerts; each call appends LevelLines in order, and a
 * drag that names a record replaces that record's price. drawLevelLines then works through the
 * list alone. For each line inside the layout's price range it draws a stroked horizontal line, a
 * tag box at the left, a price box in the right pad and, when flagged, a square handle. Later
 * lines paint over earlier ones.
 */
#include "chart/render/LevelPainter.h"

#include "chart/render/ChartText.h"
#include "chart/render/detail/PaintKit.h"
#include "core/Fmt.h"
#include "design/RoundedRect.h"

#include <QPainter>

namespace velmo::chart {

using namespace detail;

// Five points per character plus ten of padding. A two-character "SL" tag gets 5·2 + 10 = 20.
double tagWidth(const QString& tag) { return 5.0 * double(tag.size()) + 10; }

namespace {

// The match ignores case, so "BUY" counts as buy; any other side, including an empty one, takes
// the sell colour and label.
bool isBuy(const QString& side) { return side.toLower() == u"buy"; }

// Holds references to the inputs and colours, so both must outlive it. Lines are appended in call
// order, which becomes the drawing order.
struct Builder {
    const LevelInputs& in;
    const ChartColors& colors;
    std::vector<LevelLine> lines;

    // The up and down colours at opacity a; the default of 1 leaves them unfaded.
    QColor up(qreal a = 1) const { return faded(colors.up, a); }
    QColor down(qreal a = 1) const { return faded(colors.down, a); }

    void add(double price, QColor color, QString tag, bool selected, bool dashed, bool handle)
    {
        // Selected lines are 1.6 wide instead of 1.0.
        lines.push_back({price, color, std::move(tag), selected ? 1.6 : 1.0, dashed, handle});
    }

    // "TP 2  0.25 Lots" lines of a ladder; a dragged level moves to the drag's price.
    void ladder(const std::vector<TpLevel>& tps, std::optional<std::int64_t> positionID, bool selected)
    {
        const auto& drag = in.levelDrag;
        for (std::size_t i = 0; i < tps.size(); ++i) {
            // A rung follows the drag only when a position id is given, the drag names that
            // position and its tpIndex equals i. Pending-order ladders pass no id, so their rungs
            // never move.
            const bool dragged = positionID && drag && drag->posID == *positionID && drag->tpIndex &&
                                 *drag->tpIndex == int(i);
            // Rungs are numbered from 1: index 0 is tagged "TP 1".
            add(dragged ? drag->price : tps[i].price, up(0.95),
                QStringLiteral("TP %1  %2 Lots").arg(i + 1).arg(Fmt::lots(tps[i].volume)), selected, true, selected);
        }
    }

    void position(const Position& p)
    {
        // An empty selection compares unequal, so nothing is selected.
        const bool selected = in.selectedPositionID == p.id;
        add(p.openPrice, isBuy(p.side) ? up() : down(),
            (isBuy(p.side) ? QStringLiteral("Buy ") : QStringLiteral("Sell ")) + Fmt::lots(p.volume), selected, false,
            selected);
        // These are copies, so a drag replaces the shown level without touching the position. A
        // drag of kind sl overrides sl and any other kind overrides tp, which makes a line appear
        // even where the position had none.
        std::optional<double> sl = p.sl, tp = p.tp;
        if (in.levelDrag && in.levelDrag->posID == p.id)
            (in.levelDrag->kind == ChartViewModel::LevelKind::sl ? sl : tp) = in.levelDrag->price;
        if (sl)
            add(*sl, down(0.95), QStringLiteral("SL  ") + levelReadout(p, *sl, in.digits, in.currency), selected,
                true, selected);
        // Only a ladder of two or more rungs replaces the single TP line; a one-rung ladder falls
        // back to p.tp.
        if (p.tps && p.tps->size() >= 2)
            ladder(*p.tps, p.id, selected);
        else if (tp)
            add(*tp, up(0.95), QStringLiteral("TP  ") + levelReadout(p, *tp, in.digits, in.currency), selected, true,
                selected);
    }

    void order(const PendingOrder& o)
    {
        const bool selected = in.selectedPendingID == o.id;
        const double price = in.pendingDrag && in.pendingDrag->id == o.id ? in.pendingDrag->price : o.price;
        add(price, isBuy(o.side) ? up() : down(),
            (isBuy(o.side) ? QStringLiteral("Buy ") : QStringLiteral("Sell ")) +
                (o.kind.toLower() == u"stop" ? QStringLiteral("Stop ") : QStringLiteral("Limit ")) +
                Fmt::lots(o.volume),
            selected, true, selected);
        // A pending order's protections are never selected or given handles, ignore drags and
        // carry bare tags without a readout.
        if (o.sl)
            add(*o.sl, down(0.95), QStringLiteral("SL"), false, true, false);
        if (o.tps && o.tps->size() >= 2)
            ladder(*o.tps, std::nullopt, false);
        else if (o.tp)
            add(*o.tp, up(0.95), QStringLiteral("TP"), false, true, false);
    }

    void alert(const Alert& a)
    {
        // Triggered alerts produce no line at all.
        if (a.triggeredAt)
            return;
        const bool selected = in.selectedAlertID == a.id;
        const double price = in.alertDrag && in.alertDrag->id == a.id ? in.alertDrag->price : a.price;
        // An op of "above" gives "≥"; any other op gives "≤".
        add(price, faded(colors.accent, 0.9), a.op == u"above" ? QStringLiteral("Alert ≥") : QStringLiteral("Alert ≤"),
            selected, true, selected);
    }
};

} // namespace

std::vector<LevelLine> levelLines(const LevelInputs& inputs, const ChartColors& colors)
{
    Builder builder{inputs, colors, {}};
    if (inputs.positions)
        for (const Position& p : *inputs.positions)
            builder.position(p);
    if (inputs.pending)
        for (const PendingOrder& o : *inputs.pending)
            builder.order(o);
    if (inputs.alerts)
        for (const Alert& a : *inputs.alerts)
            builder.alert(a);
    return std::move(builder.lines);
}

void drawLevelLines(QPainter& painter, const ChartLayout& layout, const std::vector<LevelLine>& lines,
                    std::int64_t digits)
{
    const double w = layout.mainRect.width();
    for (const LevelLine& line : lines) {
        // Written as a negation so that a NaN price, for which every comparison is false, is
        // skipped as well.
        if (!(line.price >= layout.lo && line.price <= layout.hi))
            continue;
        const double y = layout.y(line.price);
        // The line is drawn at 0.85 opacity; dashed lines use 4 on, 3 off.
        painter.setPen(line.dashed ? strokePen(faded(line.color, 0.85), line.width, {4, 3})
                                   : strokePen(faded(line.color, 0.85), line.width));
        painter.drawLine(QPointF(0, y), QPointF(w, y));
        // The tag box is 14 tall and centred on y, two points in from the left. The price box is
        // 16 tall and starts two points past the main area, inside the right pad.
        drawBox(painter, QRectF(2, y - 7, tagWidth(line.tag), 14), 3, line.color, line.tag, TextStyle::tag, Qt::white);
        drawBox(painter, QRectF(w + 2, y - 8, layout.rightPad - 3, 16), 4, line.color, Fmt::price(line.price, digits),
                TextStyle::priceBox, Qt::white);
        if (line.handle) {
            // A 12×12 square centred on y, its right edge on the main area's right edge.
            const QPainterPath square = VLDesign::roundedRectPath(QRectF(w - 12, y - 6, 12, 12), 3);
            painter.fillPath(square, line.color);
            painter.strokePath(square, strokePen(faded(Qt::white, 0.9), 1));
        }
    }
}

} // namespace velmo::chart
