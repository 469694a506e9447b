/*
 * A fixed-size popup that lists the model's instruments in groups under a search field and reports
 * the one chosen. Typing sets m_query, and rebuild regroups the list, keeping the lit row while it
 * still shows. Up and Down in the search field move the lit row through the flattened rows, and
 * Return, Enter or a click picks it. pick first updates the selection, which emits
 * selectionChanged only when setSelection goes past its changeTo check, then always emits picked.
 * The list is regrouped whenever the model's symbols change.
 */
#include "trading/InstrumentChooser.h"

#include "core/TerminalModel.h"
#include "core/detail/ChangeTo.h"
#include "design/EnvironmentValues.h"
#include "design/KeyboardRow.h"
#include "design/VLScroll.h"
#include "design/VLSearchField.h"
#include "trading/InstrumentList.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

InstrumentChooser::InstrumentChooser(TerminalModel& model, const QString& selection, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_selection(selection),
      m_search(new VLDesign::VLSearchField(QStringLiteral("Search instruments"), QString())),
      m_list(new InstrumentList),
      m_scroll(new VLDesign::VLScroll(m_list))
{
    setFixedSize(chooserWidth, chooserHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(searchPadding, searchPadding, searchPadding, searchPadding);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);
    column->addWidget(m_scroll, 1);

    m_list->setSelection(m_selection);
    // The search field's entry is filtered, so arrow and Enter keys steer the list while focus
    // stays in the field. Without an entry, no keys are handled.
    if (m_search->entry())
        m_search->entry()->installEventFilter(this);
    connect(m_search, &VLDesign::VLSearchField::textChanged, this, [this](const QString& text) {
        m_query = text;
        rebuild();
    });
    connect(m_list, &InstrumentList::rowClicked, this, &InstrumentChooser::pick);
    connect(&m_model, &TerminalModel::symbolsChanged, this, &InstrumentChooser::rebuild);
    rebuild();
}

void InstrumentChooser::setSelection(const QString& selection)
{
    if (!detail::changeTo(m_selection, selection))
        return;
    m_list->setSelection(selection);
    Q_EMIT selectionChanged(selection);
}

std::vector<InstrumentGroup> InstrumentChooser::grouped() const
{
    return groupInstruments(m_model.symbols(), m_query);
}

namespace {

// Flattens the groups into one list of symbols in display order, the order the arrow keys step
// through.
std::vector<QString> chooserRows(const std::vector<InstrumentGroup>& groups)
{
    std::vector<QString> rows;
    for (const InstrumentGroup& group : groups)
        for (const SymbolSpec& spec : group.specs)
            rows.push_back(spec.sym);
    return rows;
}

} // namespace

QString InstrumentChooser::rowAfterKey(const std::vector<InstrumentGroup>& groups, const QString& current, int key)
{
    const std::vector<QString> rows = chooserRows(groups);
    const auto at = std::find(rows.begin(), rows.end(), current);
    // A current symbol that is not among the rows gives index -1, which is passed on to
    // VLDesign::rowAfterKey.
    const int index = at == rows.end() ? -1 : int(at - rows.begin());
    const int next = VLDesign::rowAfterKey(key, index, int(rows.size()));
    // A negative result keeps the current symbol.
    return next < 0 ? current : rows[size_t(next)];
}

void InstrumentChooser::rebuild()
{
    m_list->setGroups(grouped());
    // The lit row stays while the search still shows it; else the selection, else the first.
    const std::vector<QString> rows = chooserRows(m_list->groups());
    const auto shows = [&rows](const QString& sym) { return std::find(rows.begin(), rows.end(), sym) != rows.end(); };
    // Example: with rows A, B and C, a lit row D that no longer shows and the selection B, B is
    // lit. If the selection were D as well, A would be lit, and with no rows the lit row is
    // cleared.
    if (shows(m_list->current()))
        return;
    setCurrent(shows(m_selection) ? m_selection : rows.empty() ? QString() : rows.front());
}

void InstrumentChooser::setCurrent(const QString& symbol)
{
    m_list->setCurrent(symbol);
    // In still pictures the list is drawn whole, without a scroll area.
    QScrollArea* area = m_scroll->scrollArea();
    const QRectF row = m_list->rowRect(symbol);
    // A symbol not in the list has an empty row rect, and without a scroll area and its widget
    // there is nothing to scroll.
    if (row.isEmpty() || !area || !area->widget())
        return;
    const QPoint centre = m_list->mapTo(area->widget(), row.center().toPoint());
    // The row's centre is made visible with a vertical margin of half its height plus one, which
    // brings the whole row into view.
    area->ensureVisible(centre.x(), centre.y(), 0, int(row.height() / 2) + 1);
}

bool InstrumentChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || watched != m_search->entry())
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier other than keypad passes the key on to the field unchanged.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        setCurrent(rowAfterKey(m_list->groups(), m_list->current(), key->key()));
        // Returning true consumes the key, so the field's text cursor does not move.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_list->current().isEmpty())
            pick(m_list->current());
        // Return and Enter are consumed even when no row is lit.
        return true;
    default:
        return false;
    }
}

void InstrumentChooser::pick(const QString& symbol)
{
    setSelection(symbol);
    Q_EMIT picked(symbol);
}

void InstrumentChooser::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).sheetFill());
}

} // namespace velmo
