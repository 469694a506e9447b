/*
 * keyboardRow attaches a RowSource to the row as a child object and stores it in a dynamic
 * property. A row can then be found by that property and gets Tab focus, a focus ring and
 * Space/Return/Enter presses. An accessibility factory, installed on the first call, builds a
 * RowAccessible for any widget carrying a RowSource. arrowsMoveAmong puts one RowArrows filter on
 * all rows of a list, and the filter uses rowAfterKey to choose where Up and Down go.
 */
#include "design/KeyboardRow.h"

#include "design/FocusRing.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace VLDesign {

namespace {

constexpr const char* kRowSource = "velmoKeyboardRow";

// What a row reads as; a child of the row, so it goes with it.
class RowSource : public QObject {
public:
    // Parented to the row, so it is deleted with it.
    RowSource(QWidget* row, QAccessible::Role role, std::function<void()> press, std::function<bool()> checked)
        : QObject(row), role(role), press(std::move(press)), checked(std::move(checked))
    {
    }
    QAccessible::Role role;
    std::function<void()> press;
    std::function<bool()> checked;
};

RowSource* rowSourceOf(const QObject* row)
{
    // dynamic_cast gives nullptr for a null row, for a row without the property, or when the
    // property holds some other object.
    return row ? dynamic_cast<RowSource*>(row->property(kRowSource).value<QObject*>()) : nullptr;
}

// One item: what it shows inside is its name, not children of its own.
class RowAccessible : public QAccessibleWidget {
public:
    RowAccessible(QWidget* row, const RowSource* source) : QAccessibleWidget(row, source->role) {}
    const RowSource* source() const { return rowSourceOf(widget()); }
    // The row's child widgets are hidden from screen readers; its accessible name stands for them.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Only a row given a `checked` function reports itself as checkable.
        if (const RowSource* s = source(); s && s->checked) {
            state.checkable = true;
            state.checked = s->checked();
        }
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        const RowSource* s = source();
        // A disabled row ignores the press action.
        if (name == pressAction() && s && s->press && widget()->isEnabled())
            s->press();
    }
};

QAccessibleInterface* rowAccessible(const QString&, QObject* object)
{
    // Qt asks the factory about every object. Returning nullptr for objects without a RowSource
    // leaves them to other factories or the default.
    if (!object || !object->isWidgetType())
        return nullptr;
    const RowSource* source = rowSourceOf(object);
    return source ? new RowAccessible(static_cast<QWidget*>(object), source) : nullptr;
}

class RowArrows : public QObject {
public:
    RowArrows(QObject* parent, const QList<QWidget*>& rows) : QObject(parent)
    {
        for (QWidget* row : rows) {
            m_rows.append(row);
            row->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Keypad arrows carry KeypadModifier, so that modifier is ignored. Any other modifier lets
        // the key pass through.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The visible rows are collected on each key press. QPointer drops rows that have been
        // deleted. If the watched row is hidden, current stays -1.
        QList<QWidget*> shown;
        int current = -1;
        for (const QPointer<QWidget>& row : std::as_const(m_rows)) {
            if (!row || !row->isVisibleTo(row->window()))
                continue;
            if (row == watched)
                current = int(shown.size());
            shown.append(row);
        }
        const int next = rowAfterKey(key->key(), current, int(shown.size()));
        // Keys other than Up and Down go on to the row.
        if (next < 0)
            return false;
        shown[next]->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QList<QPointer<QWidget>> m_rows;
};

} // namespace

void keyboardRow(QWidget* row, QAccessible::Role role, const QString& name, qreal ringRadius,
                 std::function<void()> press, std::function<bool()> checked)
{
    // The initializer of a static runs once, so the factory is installed on the first call only.
    static const bool installed = (QAccessible::installFactory(&rowAccessible), true);
    (void)installed;
    // `press` is copied here because it is moved into pressKeys below.
    auto* source = new RowSource(row, role, press, std::move(checked));
    row->setProperty(kRowSource, QVariant::fromValue(static_cast<QObject*>(source)));
    row->setFocusPolicy(Qt::TabFocus);
    row->setAccessibleName(name);
    FocusRing::mark(row, ringRadius);
    pressKeys(row, {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)},
              std::move(press));
}

void arrowsMoveAmong(const QList<QWidget*>& rows)
{
    if (!rows.isEmpty())
        new RowArrows(rows.front(), rows);
}

int rowAfterKey(int key, int current, int count)
{
    if (count <= 0)
        return -1;
    switch (key) {
    case Qt::Key_Up:
        // Example with 3 rows: Up from 0 gives 2. From -1, Up gives 2 and Down gives 0. Down from
        // 2 gives 0.
        return current <= 0 ? count - 1 : current - 1;
    case Qt::Key_Down:
        return current < 0 || current >= count - 1 ? 0 : current + 1;
    default:
        return -1;
    }
}

} // namespace VLDesign
