/*
 * Floats a stack at the bottom centre of its parent layer: the commits object's notice above at
 * most one context bar. chooseContextBar picks the bar from the chart's selections and the current
 * pick. refresh rebuilds the bar only when sameBar says the record or kind differs. Otherwise it
 * updates the bar's figures through the m_fillBar closure made with it. place sizes and centres
 * the stack and masks it to its visible capsules. Changes to the model's lists are gathered into
 * one later refresh, while selection, notice and symbol changes refresh at once. The bar's buttons
 * either call the outward callbacks or go through the commits object.
 */
#include "chart/ui/ChartContextBars.h"

#include "chart/model/ChartViewModel.h"
#include "chart/ui/ChartCommits.h"
#include "core/AwaitScope.h"
#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "trading/TicketBlocks.h"

#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo::chart {

namespace {

using VLDesign::Palette;
using Icon = VLDesign::VLIcon::Name;
namespace Font = VLDesign::Font;

// Only the position list passes a symbol, so a selected position on another instrument yields no
// bar and the choice falls through to the alert.
template <typename Record>
std::optional<Record> selected(const std::vector<Record>& records, std::optional<std::int64_t> id,
                               const QString* symbol = nullptr)
{
    if (!id)
        return std::nullopt;
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) {
        return r.id == *id && (!symbol || r.symbol == *symbol);
    });
    if (found == records.end())
        return std::nullopt;
    return *found;
}

QFont priceFont() { return Font::monospacedDigit(Font::system(12, QFont::Bold)); }

// `item` with padding around it, for items that carry none of their own.
QWidget* padded(QWidget* item, QMargins padding)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(padding);
    row->setSpacing(0);
    row->addWidget(item, 0, Qt::AlignVCenter);
    row->setSizeConstraint(QLayout::SetFixedSize);
    return box;
}

QCoro::Task<void> deleteAndRefresh(QPointer<TerminalModel> model, QCoro::Task<void> request)
{
    AwaitScope session;
    session.session(model);
    // A failed delete throws out of this await, so no refresh happens and run() flashes the error.
    co_await std::move(request);
    // No refresh into a later session.
    if (session.current())
        co_await model->refresh();
}

} // namespace

// Priority is position, then alert, then pending order, then pick hint. With both a position and
// an alert selected, the position bar is shown.
ContextBarChoice chooseContextBar(const std::vector<Position>& positions, const std::vector<Alert>& alerts,
                                  const std::vector<PendingOrder>& pending, const QString& chartSymbol,
                                  std::optional<std::int64_t> selectedPositionID,
                                  std::optional<std::int64_t> selectedAlertID,
                                  std::optional<std::int64_t> selectedPendingID, std::optional<ChartPick> pick)
{
    ContextBarChoice choice;
    // Each branch assigns the found record into the choice and tests it in one step. Only the
    // first hit is stored, and kind stays none if nothing matches.
    if ((choice.position = selected(positions, selectedPositionID, &chartSymbol)))
        choice.kind = ContextBarChoice::Kind::position;
    else if ((choice.alert = selected(alerts, selectedAlertID)))
        choice.kind = ContextBarChoice::Kind::alert;
    else if ((choice.order = selected(pending, selectedPendingID)))
        choice.kind = ContextBarChoice::Kind::pending;
    else if ((choice.pick = pick))
        choice.kind = ContextBarChoice::Kind::pickHint;
    return choice;
}

bool sameBar(const ContextBarChoice& a, const ContextBarChoice& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case ContextBarChoice::Kind::position:
        // The side tag is built only with the bar and the fill closure never updates it, so a
        // change of side has to rebuild the bar.
        return a.position->id == b.position->id && isBuySide(a.position->side) == isBuySide(b.position->side);
    case ContextBarChoice::Kind::alert:
        return a.alert->id == b.alert->id;
    case ContextBarChoice::Kind::pending:
        return a.order->id == b.order->id;
    case ContextBarChoice::Kind::pickHint:
        return a.pick == b.pick;
    case ContextBarChoice::Kind::none:
        break;
    }
    // Two empty choices count as the same, so no bar is rebuilt.
    return true;
}

// Case-insensitive; any other side text counts as sell.
bool isBuySide(const QString& side) { return side.toLower() == QLatin1String("buy"); }

QString positionSizeText(const Position& position) { return Fmt::lots(position.volume) + u' ' + position.symbol; }

QString profitText(double profit, const QString& currency)
{
    // A plus sign is added only above zero, so a profit of exactly zero shows no sign.
    return (profit > 0 ? QStringLiteral("+") : QString()) + Fmt::grouped(profit) + u' ' + currency;
}

PaletteRole profitRole(double profit)
{
    if (profit > 0)
        return &Palette::up;
    if (profit < 0)
        return &Palette::down;
    return &Palette::text;
}

QString pendingTitle(const PendingOrder& order)
{
    // A kind of "stop" in any case gives Stop; every other kind is shown as Limit.
    return (isBuySide(order.side) ? QStringLiteral("Buy ") : QStringLiteral("Sell ")) +
           (order.kind.toLower() == QLatin1String("stop") ? QStringLiteral("Stop") : QStringLiteral("Limit"));
}

PaletteRole pendingTitleRole(const PendingOrder& order) { return isBuySide(order.side) ? &Palette::buy : &Palette::sell; }

QString pickHintText(const ChartPick& pick)
{
    switch (pick.kind) {
    case ChartPick::Kind::pendSL:
        return QStringLiteral("Click the stop loss price, or drag to it");
    case ChartPick::Kind::pendTP:
        return QStringLiteral("Click the take profit price, or drag to it");
    case ChartPick::Kind::alert:
        return QStringLiteral("Click the alert price, or drag to it");
    case ChartPick::Kind::pending:
        // A pending-order pick falls through to the order-price text below.
        break;
    }
    return QStringLiteral("Click the order price, or drag to it");
}

VLDesign::VLIcon::Name pickHintIcon(const ChartPick& pick)
{
    return pick.kind == ChartPick::Kind::alert ? Icon::alert : Icon::clock;
}

QRect contextBarsGeometry(QSize layerSize, QSize content)
{
    // Example: layer 800×600 and content 300×40 give x = 250 and y = 600 − bottomGap − 40. An odd
    // difference in width drops the half pixel.
    const int x = (layerSize.width() - content.width()) / 2;
    const int y = layerSize.height() - ChartContextBars::bottomGap - content.height();
    return QRect(QPoint(x, y), content);
}

ChartContextBars::ChartContextBars(TerminalModel& model, ChartViewModel& chart, ChartCommits& commits,
                                   QWidget* parent)
    : QWidget(parent), m_model(model), m_chart(chart), m_commits(commits), m_refresh(*this, [this] { refresh(); })
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(stackSpacing);
    stack->setSizeConstraint(QLayout::SetFixedSize);
    m_notice = new BarNotice(this);
    m_notice->hide();
    stack->addWidget(m_notice, 0, Qt::AlignHCenter);
    // Gives an empty rectangle while no bar is visible, so nothing is shadowed under the notice
    // alone.
    m_shadow = new BarShadow(this, [this]() -> QRectF {
        if (!m_bar || m_bar->isHidden())
            return {};
        return QRectF(m_bar->geometry());
    });

    // An account state changes several of the lists at once: the bar follows
    // once, after all of them. A selection, a notice or a new instrument
    // shows at once.
    const auto followLater = [this] { m_refresh.request(); };
    for (auto signal : {&TerminalModel::positionsChanged, &TerminalModel::pendingChanged,
                        &TerminalModel::alertsChanged, &TerminalModel::accountChanged, &TerminalModel::sessionChanged})
        connect(&model, signal, this, followLater);
    const auto follow = [this] { m_refresh.runNow(); };
    connect(&chart, &ChartViewModel::symbolChanged, this, follow);
    connect(&chart, &ChartViewModel::selectedPositionIDChanged, this, follow);
    connect(&chart, &ChartViewModel::selectedAlertIDChanged, this, follow);
    connect(&chart, &ChartViewModel::selectedPendingIDChanged, this, follow);
    connect(&commits, &ChartCommits::noticeChanged, this, follow);
    // Watching the parent lets resizes and layout requests of the layer re-place the stack.
    if (parent)
        parent->installEventFilter(this);
    // The first refresh builds whatever the current state already calls for.
    m_refresh.runNow();
}

bool ChartContextBars::event(QEvent* event)
{
    // A new layer gets the same watching, and the stack is placed again for its size.
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        m_refresh.runNow();
    }
    return QWidget::event(event);
}

bool ChartContextBars::eventFilter(QObject* watched, QEvent* event)
{
    // A bar built while the stack is shown appears a moment later, and the
    // stack's new size asks the layer for layout: it is centred and its
    // capsules take the pointer again then.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place(parentWidget()->size());
    return QWidget::eventFilter(watched, event);
}

ChartContextBars::~ChartContextBars()
{
    // Before the children go: the shadow asks for the bar's place.
    if (m_shadow)
        m_shadow->detach();
}

void ChartContextBars::setDigits(int digits)
{
    // An unchanged value skips the refresh, so the bar is not redrawn for nothing.
    if (digits == m_digits)
        return;
    m_digits = digits;
    m_refresh.runNow();
}

void ChartContextBars::setPick(std::optional<ChartPick> pick)
{
    // An unchanged pick skips the refresh, so the bar is not redrawn for nothing.
    if (pick == m_pick)
        return;
    m_pick = pick;
    m_refresh.runNow();
}

void ChartContextBars::refresh()
{
    const std::optional<QString>& text = m_commits.notice();
    m_notice->setText(text.value_or(QString()));
    m_notice->setVisible(text.has_value());

    // The choice is computed fresh from the model each time; m_choice holds the previous one only
    // for the comparison.
    ContextBarChoice choice =
        chooseContextBar(m_model.positions(), m_model.alerts(), m_model.pending(), m_chart.symbol(),
                         m_chart.selectedPositionID(), m_chart.selectedAlertID(), m_chart.selectedPendingID(), m_pick);
    const bool rebuild = !sameBar(choice, m_choice);
    m_choice = std::move(choice);
    if (rebuild) {
        // Cleared before the old bar goes, because its closure points at that bar's labels.
        m_fillBar = nullptr;
        if (m_bar) {
            // A bar's own button may be what changed the selection: let it finish its click.
            m_bar->hide();
            m_bar->deleteLater();
            m_bar = nullptr;
        }
        m_bar = buildBar(m_choice);
        if (m_bar)
            static_cast<QVBoxLayout*>(layout())->addWidget(m_bar, 0, Qt::AlignHCenter);
    }
    // The same record's bar stays (a click in progress survives a new account
    // state); only its figures change.
    if (m_fillBar)
        m_fillBar();

    // The layout is activated and the widget resized before placing, so the size hint reflects the
    // new notice and bar.
    layout()->activate();
    adjustSize();
    if (parentWidget())
        place(parentWidget()->size());
    else if (!text && !m_bar)
        hide(); // never shown without a layer: it would become a window
    if (m_shadow)
        m_shadow->follow();
    // Lets the owner lay the layer out again after any refresh.
    Q_EMIT relayoutRequested();
}

void ChartContextBars::place(QSize layerSize)
{
    // With neither a notice nor a bar, the stack is hidden rather than left as an empty,
    // pointer-taking box.
    const bool empty = m_notice->isHidden() && !m_bar;
    if (empty) {
        hide();
        return;
    }
    // The first activate brings sizeHint up to date. The second settles the children inside the
    // new geometry before their rectangles are read for the mask.
    layout()->activate();
    setGeometry(contextBarsGeometry(layerSize, sizeHint()));
    layout()->activate();
    // Only the capsules take the pointer: the chart stays reachable beside a
    // narrower notice and in the gap.
    QRegion capsules;
    for (const QWidget* item : {static_cast<QWidget*>(m_notice), m_bar}) {
        if (item && !item->isHidden())
            capsules += item->geometry();
    }
    // Only the mask's rectangles take the pointer; the gap between capsules passes clicks to the
    // chart.
    setMask(capsules);
    show();
    // Raised so the stack sits above the chart's other children in the layer.
    raise();
    if (m_shadow)
        m_shadow->follow();
}

QWidget* ChartContextBars::buildBar(const ContextBarChoice& choice)
{
    switch (choice.kind) {
    case ContextBarChoice::Kind::position:
        return positionBar(*choice.position);
    case ContextBarChoice::Kind::alert:
        return alertBar(*choice.alert);
    case ContextBarChoice::Kind::pending:
        return pendingBar(*choice.order);
    case ContextBarChoice::Kind::pickHint:
        return pickHint(*choice.pick);
    case ContextBarChoice::Kind::none:
        break;
    }
    return nullptr;
}

// The size and profit labels are left empty here and filled by the closure on every refresh, so
// profit follows each new account state without a rebuild.
QWidget* ChartContextBars::positionBar(const Position& p)
{
    auto* bar = new BarCapsule(this);
    bar->setObjectName(QStringLiteral("positionBar"));
    bar->addItem(padded(new SideTag(isBuySide(p.side), std::nullopt), QMargins(12, 0, 0, 0)));
    auto* size = new BarLabel({}, Font::system(12, QFont::Bold), &Palette::text, QMarginsF(7, 0, 0, 0));
    auto* profit = new BarLabel({}, priceFont(), &Palette::text, QMarginsF(8, 0, 8, 0));
    bar->addItem(size);
    bar->addItem(profit);
    m_fillBar = [this, size, profit] {
        const Position& now = *m_choice.position;
        size->setText(positionSizeText(now));
        profit->setText(profitText(now.pnl, m_model.currency()));
        profit->setRole(profitRole(now.pnl));
    };
    bar->addItem(new BarDivider);
    // Each button reads m_choice when it is clicked, not the `p` it was built with, so it acts on
    // the newest copy of the record.
    bar->addItem(barButton(Icon::sliders, &Palette::accent, QStringLiteral("Modify position"), [this] {
        if (m_choice.position && onModifyPosition)
            onModifyPosition(*m_choice.position);
    }));
    bar->addItem(new BarDivider);
    bar->addItem(textButton(QStringLiteral("Close"), &Palette::down, QStringLiteral("Close the whole position"),
                            [this] {
                                if (m_choice.position && onClosePosition)
                                    onClosePosition(*m_choice.position);
                            }));
    bar->addItem(new BarDivider);
    bar->addItem(barButton(Icon::close, &Palette::textSecondary, QStringLiteral("Dismiss"),
                           [this] { m_chart.setSelectedPositionID(std::nullopt); }));
    return bar;
}

QWidget* ChartContextBars::alertBar(const Alert& a)
{
    auto* bar = new BarCapsule(this);
    bar->setObjectName(QStringLiteral("alertBar"));
    bar->addItem(new BarGlyph(Icon::alert, 11, &Palette::accent, QMarginsF(14, 0, 0, 0)));
    auto* price = new BarLabel({}, priceFont(), &Palette::text, QMarginsF(8, 0, 8, 0));
    bar->addItem(price);
    // The fill closure re-reads the alert price on every refresh, so an edit elsewhere shows
    // without a rebuild.
    m_fillBar = [this, price] { price->setText(Fmt::price(m_choice.alert->price, m_digits)); };
    bar->addItem(new BarDivider);
    bar->addItem(barButton(Icon::pencil, &Palette::accent, QStringLiteral("Edit alert"), [this] {
        if (m_choice.alert && onEditAlert)
            onEditAlert(*m_choice.alert);
    }));
    bar->addItem(new BarDivider);
    // The id is captured by value, because m_choice changes as soon as the selection is cleared
    // below.
    const std::int64_t id = a.id;
    bar->addItem(barButton(Icon::trash, &Palette::down, QStringLiteral("Delete alert"), [this, id] {
        // The selection is cleared first, so the bar goes at once rather than waiting for the
        // delete's reply.
        m_chart.setSelectedAlertID(std::nullopt);
        deleteAlert(id);
    }));
    bar->addItem(new BarDivider);
    bar->addItem(barButton(Icon::close, &Palette::textSecondary, QStringLiteral("Close"),
                           [this] { m_chart.setSelectedAlertID(std::nullopt); }));
    return bar;
}

QWidget* ChartContextBars::pendingBar(const PendingOrder& o)
{
    auto* bar = new BarCapsule(this);
    bar->setObjectName(QStringLiteral("pendingBar"));
    auto* title = new BarLabel({}, Font::system(11, QFont::ExtraBold), &Palette::buy, QMarginsF(14, 0, 0, 0));
    auto* price = new BarLabel({}, priceFont(), &Palette::text, QMarginsF(8, 0, 8, 0));
    bar->addItem(title);
    bar->addItem(price);
    m_fillBar = [this, title, price] {
        const PendingOrder& now = *m_choice.order;
        title->setText(pendingTitle(now));
        title->setRole(pendingTitleRole(now));
        price->setText(Fmt::price(now.price, m_digits));
    };
    bar->addItem(new BarDivider);
    bar->addItem(barButton(Icon::pencil, &Palette::accent, QStringLiteral("Edit order"), [this] {
        if (m_choice.order && onEditOrder)
            onEditOrder(*m_choice.order);
        // The selection is cleared after the callback has taken the order, which closes the bar
        // either way.
        m_chart.setSelectedPendingID(std::nullopt);
    }));
    const std::int64_t id = o.id;
    // Leaves the pending selection before starting the pick, so the pick hint can take the bar's
    // place.
    const auto arm = [this](ChartPick pick) {
        m_chart.setSelectedPendingID(std::nullopt);
        if (onPick)
            onPick(pick);
    };
    bar->addItem(new BarDivider);
    bar->addItem(textButton(QStringLiteral("SL"), &Palette::down, QStringLiteral("Place the stop loss on the chart"),
                            [arm, id] { arm(ChartPick::pendSL(id)); }));
    bar->addItem(new BarDivider);
    bar->addItem(textButton(QStringLiteral("TP"), &Palette::up, QStringLiteral("Place the take profit on the chart"),
                            [arm, id] { arm(ChartPick::pendTP(id)); }));
    bar->addItem(new BarDivider);
    bar->addItem(barButton(Icon::trash, &Palette::down, QStringLiteral("Cancel order"), [this, id] {
        m_chart.setSelectedPendingID(std::nullopt);
        cancelOrder(id);
    }));
    bar->addItem(new BarDivider);
    bar->addItem(barButton(Icon::close, &Palette::textSecondary, QStringLiteral("Close"),
                           [this] { m_chart.setSelectedPendingID(std::nullopt); }));
    return bar;
}

QWidget* ChartContextBars::pickHint(const ChartPick& pick)
{
    // Unlike the other bars, the hint carries its own padding and spacing, because its items are
    // built without margins.
    auto* bar = new BarCapsule(this, QMargins(14, 9, 14, 9), 8);
    bar->setObjectName(QStringLiteral("pickHint"));
    bar->addItem(new BarGlyph(pickHintIcon(pick), 11, &Palette::accent, {}));
    bar->addItem(new BarLabel(pickHintText(pick), Font::system(12, QFont::DemiBold), &Palette::text, {}));
    bar->addItem(new ChartBarButton({.icon = Icon::close,
                                     .title = {},
                                     .glyphPoints = 10,
                                     .font = {},
                                     .tint = &Palette::textSecondary,
                                     .padding = {},
                                     .fixedSize = std::nullopt}, {},
                                    [this] {
                                        // Closing the hint hands the outside an empty pick, which
                                        // ends the pick.
                                        if (onPick)
                                            onPick(std::nullopt);
                                    }));
    return bar;
}

void ChartContextBars::deleteAlert(std::int64_t id)
{
    // Runs through the commits object, so a failure shows in the same notice. Unlike a cancel, it
    // passes no resend question.
    m_commits.run(deleteAndRefresh(&m_model, m_model.api().deleteAlert(id)));
}

void ChartContextBars::cancelOrder(std::int64_t id)
{
    // Goes through commitCancel, so a cancel like one still in doubt is asked about first, and a
    // lost reply is checked against the account.
    m_commits.commitCancel(id);
}

} // namespace velmo::chart
