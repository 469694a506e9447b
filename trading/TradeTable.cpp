/*
 * Drives the trade tab's painted rows from TerminalModel. Row numbers map to a positions caption,
 * the positions, an orders caption and then the orders, worked out afresh from the model's lists
 * on each call. Model signals lead to a full reload on reset, insert or remove, to repainting only
 * the changed rows, to repainting the current-price cell on quote frames, or to a whole-viewport
 * update. Close and cancel go through send(): ResendQuestion may hold them behind a confirm sheet,
 * otherwise runRowAction runs the request in a coroutine that nothing keeps and reports the
 * outcome through actionFailed or actionSettled. A one-second timer repaints durations while
 * positions exist.
 */
#include "trading/TradeTable.h"

#include "core/APIClient.h"
#include "core/APIError.h"
#include "core/Clock.h"
#include "core/TerminalModel.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "design/VLConfirmSheet.h"
#include "design/VLScrim.h"
#include "design/VLMenuStyle.h"

#include <QMenu>
#include <QPointer>

#include <QCoroTask>

#include <algorithm>

namespace velmo {

namespace {

// Empty when the model holds no quote for the symbol, so the cells can be drawn without a current
// price.
std::optional<Quote> quoteOf(const TerminalModel& model, const QString& symbol)
{
    const auto found = model.quotes().constFind(symbol);
    if (found == model.quotes().constEnd())
        return std::nullopt;
    return found.value();
}

// Fire and forget: nothing stores the task; the table may be gone when the
// reply comes, so it is checked again after the await. The model drops a
// reply for a session that has ended meanwhile. A lost reply is checked
// against the account: what it shows is told as the model's notice and the
// table's line goes; what it does not show yet, the line says.
QCoro::Task<> runRowAction(QPointer<TerminalModel> model, QPointer<TradeTable> table, bool close, std::int64_t id,
                           TradeIntent intent)
{
    // With the model gone nothing is sent and no signal is emitted.
    if (!model)
        co_return;
    // Interim texts from runTrade reach the table through actionFailed, and the table pointer is
    // checked on every call.
    TradeProgress progress = [table](const QString& text) {
        if (table)
            Q_EMIT table->actionFailed(text);
    };
    TradeOutcome outcome;
    try {
        // One await per statement: GCC 12 miscompiles co_await inside ?:.
        if (close)
            outcome = co_await runTrade(model, model->api().closePosition(id, std::nullopt), std::move(intent),
                                        std::move(progress));
        else
            outcome = co_await runTrade(model, model->api().cancelPending(id), std::move(intent), std::move(progress));
    } catch (...) {
        // Any exception from the request or from runTrade becomes a refusal with its localized
        // text, so it is reported through actionFailed like any other refusal.
        outcome = {TradeOutcome::Kind::refused, localizedDescription(std::current_exception())};
    }
    if (!table)
        co_return;
    // refused and notYet report their text and keep the row, tookEffect and mayHave emit
    // actionSettled, and done and dropped emit nothing.
    switch (outcome.kind) {
    case TradeOutcome::Kind::refused:
    case TradeOutcome::Kind::notYet:
        Q_EMIT table->actionFailed(outcome.text);
        break;
    case TradeOutcome::Kind::tookEffect:
    case TradeOutcome::Kind::mayHave:
        Q_EMIT table->actionSettled();
        break;
    case TradeOutcome::Kind::done:
    case TradeOutcome::Kind::dropped:
        break;
    }
}

} // namespace

TradeTable::TradeTable(TerminalModel& model, std::function<void(const Position&)> onModify,
                       std::function<void(const PendingOrder&)> onModifyOrder, std::vector<Column> columns,
                       QWidget* parent)
    : PanelTableView(std::move(columns), parent),
      m_model(model),
      m_onModify(std::move(onModify)),
      m_onModifyOrder(std::move(onModifyOrder)),
      m_resend(model)
{
    setObjectName(QStringLiteral("TradeTable"));
    connect(&m_resend, &ResendQuestion::changed, this, &TradeTable::showQuestion);
    connect(&model, &TerminalModel::listChanged, this,
            [this](TerminalModel::List list, const ListChange& change) {
                // Only the positions and pending lists have rows in this table.
                if (list != TerminalModel::List::positions && list != TerminalModel::List::pending)
                    return;
                // Inserts and removals shift the row numbers and may add or drop a caption, so the
                // whole table is reloaded.
                if (change.reset || !change.removed.empty() || !change.inserted.empty()) {
                    reloadRows();
                    return;
                }
                // Changed records repaint their own rows only.
                const bool positions = list == TerminalModel::List::positions;
                // Model indexes become table rows past the captions. With 3 positions,
                // positionRows is 4: position 0 is row 1, and order 0 is row 4 + 1 = 5, which
                // rowRef maps back to order index 0.
                const int positionRows = m_model.positions().empty() ? 0 : int(m_model.positions().size()) + 1;
                const int offset = positions ? 1 : positionRows + 1;
                for (const RowRange& range : change.changed)
                    updateRows(range.first + offset, range.last + offset);
            });
    // A quote frame repaints the current price of the rows whose symbol moved.
    connect(&model, &TerminalModel::quotesFrame, this, [this](const QSet<QString>& symbols) {
        // Only rows in view are checked. Caption rows have no symbol and are skipped.
        const auto [first, last] = rowsInView();
        for (int row = first; row <= last; ++row) {
            const RowRef ref = rowRef(row);
            const QString* symbol = ref.kind == RowRef::Kind::position ? &m_model.positions()[size_t(ref.index)].symbol
                : ref.kind == RowRef::Kind::order                      ? &m_model.pending()[size_t(ref.index)].symbol
                                                                       : nullptr;
            if (symbol && symbols.contains(*symbol))
                updateCell(row, kTradeCurrentColumn);
        }
    });
    // These changes can touch any row, so the whole viewport repaints.
    connect(&model, &TerminalModel::symbolsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model, &TerminalModel::accountChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model, &TerminalModel::sessionChanged, viewport(), qOverload<>(&QWidget::update));
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &TradeTable::tick);
    // The durations tick only while a position is listed.
    const auto syncClock = [this] {
        if (m_model.positions().empty())
            m_clock.stop();
        else if (!m_clock.isActive())
            m_clock.start();
    };
    // A second listChanged handler, only for positions, starts or stops the duration clock as
    // positions come and go.
    connect(&model, &TerminalModel::listChanged, this, [syncClock](TerminalModel::List list, const ListChange&) {
        if (list == TerminalModel::List::positions)
            syncClock();
    });
    syncClock();
    reloadRows();
}

// Repaints everything so that every duration uses the new clock at once.
void TradeTable::setClock(std::function<double()> nowSeconds)
{
    m_nowSeconds = std::move(nowSeconds);
    viewport()->update();
}

void TradeTable::tick()
{
    if (!m_model.positions().empty())
        updateColumn(kTradeDurationColumn);
}

// With 2 positions and 1 order, row 0 is the positions caption, rows 1-2 are positions, row 3 is
// the orders caption and row 4 is order 0. With no positions, row 0 is the orders caption. Order
// indexes are not bounded here; callers check them against the list.
TradeTable::RowRef TradeTable::rowRef(int row) const
{
    const int positions = int(m_model.positions().size());
    if (positions > 0) {
        if (row == 0)
            return {RowRef::Kind::positionsCaption, -1};
        if (row <= positions)
            return {RowRef::Kind::position, row - 1};
        row -= positions + 1;
    }
    if (row == 0)
        return {RowRef::Kind::ordersCaption, -1};
    return {RowRef::Kind::order, row - 1};
}

int TradeTable::rows() const
{
    const int positions = int(m_model.positions().size());
    const int orders = int(m_model.pending().size());
    // A caption is counted only with its list non-empty, so both lists empty give 0 rows.
    return (positions ? positions + 1 : 0) + (orders ? orders + 1 : 0);
}

std::optional<QString> TradeTable::sectionTitle(int row) const
{
    switch (rowRef(row).kind) {
    case RowRef::Kind::positionsCaption: return QStringLiteral("Open Positions");
    case RowRef::Kind::ordersCaption: return QStringLiteral("Pending Orders");
    default: return std::nullopt;
    }
}

std::int64_t TradeTable::digitsFor(const QString& symbol) const
{
    const auto spec = m_model.spec(symbol);
    // Without a symbol spec prices are shown with 5 digits.
    return spec ? spec->digits : 5;
}

bool TradeTable::marketOpen(const QString& symbol) const
{
    const auto spec = m_model.spec(symbol);
    // A symbol without a spec counts as open, so its Close stays enabled.
    return !spec || spec->open;
}

std::vector<CellText> TradeTable::rowCells(int row) const
{
    const RowRef ref = rowRef(row);
    if (ref.kind == RowRef::Kind::position && ref.index < int(m_model.positions().size())) {
        const Position& p = m_model.positions()[std::size_t(ref.index)];
        return positionCells(p, quoteOf(m_model, p.symbol), digitsFor(p.symbol), m_model.currency(),
                             m_nowSeconds ? m_nowSeconds() : nowSeconds());
    }
    if (ref.kind == RowRef::Kind::order && ref.index < int(m_model.pending().size())) {
        const PendingOrder& o = m_model.pending()[std::size_t(ref.index)];
        return orderCells(o, quoteOf(m_model, o.symbol), digitsFor(o.symbol));
    }
    // A caption row, or an index past the end of the model's list, gets no cells.
    return {};
}

std::vector<RowButtonSpec> TradeTable::rowButtons(int row) const
{
    const RowRef ref = rowRef(row);
    if (ref.kind == RowRef::Kind::position && ref.index < int(m_model.positions().size()))
        return {{QStringLiteral("Modify"), false, true},
                {QStringLiteral("Close"), true, marketOpen(m_model.positions()[std::size_t(ref.index)].symbol)}};
    if (ref.kind == RowRef::Kind::order)
        return {{QStringLiteral("Modify"), false, true}, {QStringLiteral("Cancel"), true, true}};
    return {};
}

QString TradeTable::rowId(int row) const
{
    const RowRef ref = rowRef(row);
    if (ref.kind == RowRef::Kind::position && ref.index < int(m_model.positions().size()))
        return QStringLiteral("p") + QString::number(m_model.positions()[std::size_t(ref.index)].id);
    if (ref.kind == RowRef::Kind::order && ref.index < int(m_model.pending().size()))
        return QStringLiteral("o") + QString::number(m_model.pending()[std::size_t(ref.index)].id);
    return {};
}

QString TradeTable::emptyText() const { return QStringLiteral("No open positions or pending orders"); }

void TradeTable::closePosition(std::int64_t id) { send(true, id); }

void TradeTable::cancelOrder(std::int64_t id) { send(false, id); }

void TradeTable::send(bool close, std::int64_t id)
{
    // The intent is built from the model as it is now. The retry closure calls send again, so a
    // held request is rebuilt from the model at that time.
    TradeIntent intent = close ? evidence::closing(m_model, id, std::nullopt) : evidence::cancelling(m_model, id);
    if (!m_resend.mayGo(intent, [this, close, id] { send(close, id); }))
        return;
    Q_EMIT actionStarted();
    // Not awaited: the call returns at once, and the coroutine holds only guarded pointers to the
    // model and the table.
    runRowAction(&m_model, this, close, id, std::move(intent));
}

void TradeTable::showQuestion()
{
    // The sheet on show goes with the question it asked; a new wording is asked anew.
    if (m_question)
        VLDesign::VLScrim::dismiss(std::exchange(m_question, nullptr));
    // With no text from the question there is nothing to ask, and any earlier sheet is already
    // gone.
    if (!m_resend.text())
        return;
    const QPointer<TradeTable> self(this);
    m_question = VLDesign::VLConfirmSheet::ask(this, tradetext::againTitle(m_resend.act()), *m_resend.text(),
                                               tradetext::againButton(m_resend.act()), [self](bool yes) {
                                                   // The answer is dropped if the table is gone or this
                                                   // sheet was already replaced or withdrawn.
                                                   if (!self || !self->m_question)
                                                       return;
                                                   // Cleared before answering, because answer() may
                                                   // change the question and run showQuestion, which
                                                   // must not dismiss this sheet a second time.
                                                   self->m_question = nullptr;
                                                   self->m_resend.answer(yes);
                                               });
}

void TradeTable::buttonPressed(int row, int button)
{
    const RowRef ref = rowRef(row);
    if (ref.kind == RowRef::Kind::position && ref.index < int(m_model.positions().size())) {
        // Copied from the model's list, and actionStarted is emitted before the Modify callback
        // runs. Button 0 is Modify and any other button is Close or Cancel.
        const Position position = m_model.positions()[std::size_t(ref.index)];
        if (button == 0) {
            Q_EMIT actionStarted();
            if (m_onModify)
                m_onModify(position);
        } else {
            closePosition(position.id);
        }
    } else if (ref.kind == RowRef::Kind::order && ref.index < int(m_model.pending().size())) {
        const PendingOrder order = m_model.pending()[std::size_t(ref.index)];
        if (button == 0) {
            Q_EMIT actionStarted();
            if (m_onModifyOrder)
                m_onModifyOrder(order);
        } else {
            cancelOrder(order.id);
        }
    }
}

void TradeTable::rowMenu(int row, QPoint globalPos)
{
    const RowRef ref = rowRef(row);
    // Only position rows have a menu; orders and captions open none.
    if (ref.kind != RowRef::Kind::position || ref.index >= int(m_model.positions().size()))
        return;
    const Position position = m_model.positions()[std::size_t(ref.index)];
    QMenu menu(this);
    VLDesign::VLMenuStyle::apply(&menu);
    QAction* modify = menu.addAction(QStringLiteral("Modify\u2026"));
    QAction* close = menu.addAction(QStringLiteral("Close Position"));
    close->setEnabled(marketOpen(position.symbol));
    QAction* chosen = menu.exec(globalPos);
    if (chosen == modify) {
        Q_EMIT actionStarted();
        if (m_onModify)
            m_onModify(position);
    } else if (chosen == close) {
        closePosition(position.id);
    }
}

} // namespace velmo
