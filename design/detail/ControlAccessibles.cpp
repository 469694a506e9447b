/*
 * Supplies accessibility interfaces for the design module's controls through a QAccessible
 * factory. controlAccessible() picks an interface by the object's type: a switch reads as a check
 * box, selects read as combo boxes and steppers read as spin boxes. Each interface reads its state
 * from the live control and performs actions through the control's own methods.
 * installControlAccessibles() registers the factory, which must happen before a control's
 * interface is first requested.
 */
#include "design/detail/ControlAccessibles.h"

#include "design/FieldSelect.h"
#include "design/VLSelect.h"
#include "design/VLStepper.h"
#include "design/VLSwitch.h"

#include <QAccessibleWidget>

#include <functional>
#include <utility>

namespace VLDesign::detail {

namespace {

class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(VLSwitch* control) : QAccessibleWidget(control, QAccessible::CheckBox)
    {
        // Registers isOnChanged(bool) as a controlling signal of this accessible widget.
        addControllingSignal(QStringLiteral("isOnChanged(bool)"));
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        // The checked state is read from the switch at each query, so it is never stale.
        state.checked = static_cast<VLSwitch*>(widget())->isOn();
        return state;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override
    {
        auto* control = static_cast<VLSwitch*>(widget());
        if (name != toggleAction() || !control->isEnabled())
            return;
        // The isOnEdited emission marks an assistive toggle as a user edit, just like a click; a
        // disabled switch ignores the action.
        control->setIsOn(!control->isOn());
        Q_EMIT control->isOnEdited(control->isOn());
    }
};

// A pop-up button read as a combo box: named, with the option shown as its
// value, its menu opened by its actions.
class ComboAccessible : public QAccessibleWidget {
public:
    ComboAccessible(QWidget* widget, std::function<QString()> name, std::function<QString()> value,
                    std::function<void()> open)
        : QAccessibleWidget(widget, QAccessible::ComboBox), m_name(std::move(name)), m_value(std::move(value)),
          m_open(std::move(open))
    {
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(t);
            // An explicit accessible name wins, and the callback supplies a fallback only when
            // none is set.
            return name.isEmpty() ? m_name() : name;
        }
        case QAccessible::Value:
            return m_value();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        return state;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override
    {
        // Both actions open the menu; a disabled widget ignores them.
        if ((name == showMenuAction() || name == pressAction()) && widget()->isEnabled())
            m_open();
    }

private:
    std::function<QString()> m_name;
    std::function<QString()> m_value;
    std::function<void()> m_open;
};

// A FieldSelect: named by its accessible name, else its placeholder.
class SelectAccessible : public ComboAccessible {
public:
    // The name falls back to the placeholder and the value is the current text; all three lambdas
    // capture the control, which owns this interface.
    explicit SelectAccessible(FieldSelect* control)
        : ComboAccessible(
              control, [control] { return control->placeholder(); }, [control] { return control->current(); },
              [control] { control->openMenu(); })
    {
    }
    // The overlay that takes the clicks is no part of what the field reads as.
    int childCount() const override { return 0; }
    // With no children reported, hit tests and navigation stop at the field itself.
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// A spin box whose value is the text shown; its actions step it.
class StepperAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit StepperAccessible(VLStepper* control) : QAccessibleWidget(control, QAccessible::SpinBox) {}
    VLStepper* stepper() const { return static_cast<VLStepper*>(widget()); }
    int childCount() const override { return 0; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? stepper()->text() : QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return stepper()->value(); }
    // Assistive tools cannot set an arbitrary value; changes happen only through the increase and
    // decrease actions.
    void setCurrentValue(const QVariant&) override {} // only whole steps, through the actions
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->step(); }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override
    {
        // A disabled stepper ignores both actions, and unknown action names do nothing.
        if (!stepper()->isEnabled())
            return;
        if (name == increaseAction())
            stepper()->increment();
        else if (name == decreaseAction())
            stepper()->decrement();
    }
};

// The class name is ignored: only the object's type decides. Returning nullptr lets Qt fall back
// to its own interfaces.
QAccessibleInterface* controlAccessible(const QString&, QObject* object)
{
    if (auto* control = qobject_cast<VLSwitch*>(object))
        return new SwitchAccessible(control);
    if (auto* control = qobject_cast<FieldSelect*>(object))
        return new SelectAccessible(control);
    if (auto* control = qobject_cast<VLStepper*>(object))
        return new StepperAccessible(control);
    // The box of a VLSelect, where its keys go: named by the select's caption.
    if (auto* select = qobject_cast<VLSelect*>(object ? object->parent() : nullptr);
        select && select->focusProxy() == object) {
        return new ComboAccessible(
            select->focusProxy(), [select] { return select->label().value_or(select->currentTitle()); },
            [select] { return select->currentTitle(); }, [select] { select->open(); });
    }
    return nullptr;
}

} // namespace

void installControlAccessibles()
{
    // The initialiser of a function-local static runs once, so repeated calls register the factory
    // only once.
    static const bool installed = (QAccessible::installFactory(&controlAccessible), true);
    (void)installed;
}

} // namespace VLDesign::detail
