#include "design/detail/ControlAccessibles.h"

#include "design/FieldSelect.h"
#include "design/VLSelect.h"
#include "design/VLStepper.h"
#include "design/VLSwitch.h"

#include <QAccessibleWidget>

namespace VLDesign::detail {

namespace {

class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(VLSwitch* control) : QAccessibleWidget(control, QAccessible::CheckBox)
    {
        addControllingSignal(QStringLiteral("isOnChanged(bool)"));
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = static_cast<VLSwitch*>(widget())->isOn();
        return state;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override
    {
        auto* control = static_cast<VLSwitch*>(widget());
        if (name != toggleAction() || !control->isEnabled())
            return;
        control->setIsOn(!control->isOn());
        Q_EMIT control->isOnEdited(control->isOn());
    }
};

class SelectAccessible : public QAccessibleWidget {
public:
    explicit SelectAccessible(FieldSelect* control) : QAccessibleWidget(control, QAccessible::ComboBox) {}
    FieldSelect* select() const { return static_cast<FieldSelect*>(widget()); }
    // The overlay that takes the clicks is no part of what the field reads as.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? select()->placeholder() : name;
        }
        case QAccessible::Value:
            return select()->current();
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
        if ((name == showMenuAction() || name == pressAction()) && select()->isEnabled())
            select()->openMenu();
    }
};

// The box of a VLSelect, where its keys go: a combo box named by the
// select's caption whose value is the title shown.
class SelectBoxAccessible : public QAccessibleWidget {
public:
    SelectBoxAccessible(QWidget* box, VLSelect* select)
        : QAccessibleWidget(box, QAccessible::ComboBox), m_select(select)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return m_select->label().value_or(m_select->currentTitle());
        case QAccessible::Value:
            return m_select->currentTitle();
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
        if ((name == showMenuAction() || name == pressAction()) && m_select->isEnabled())
            m_select->open();
    }

private:
    VLSelect* m_select;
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
    void setCurrentValue(const QVariant&) override {} // only whole steps, through the actions
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->step(); }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override
    {
        if (!stepper()->isEnabled())
            return;
        if (name == increaseAction())
            stepper()->increment();
        else if (name == decreaseAction())
            stepper()->decrement();
    }
};

QAccessibleInterface* controlAccessible(const QString&, QObject* object)
{
    if (auto* control = qobject_cast<VLSwitch*>(object))
        return new SwitchAccessible(control);
    if (auto* control = qobject_cast<FieldSelect*>(object))
        return new SelectAccessible(control);
    if (auto* control = qobject_cast<VLStepper*>(object))
        return new StepperAccessible(control);
    if (auto* select = qobject_cast<VLSelect*>(object ? object->parent() : nullptr);
        select && select->focusProxy() == object)
        return new SelectBoxAccessible(select->focusProxy(), select);
    return nullptr;
}

} // namespace

void installControlAccessibles()
{
    static const bool installed = (QAccessible::installFactory(&controlAccessible), true);
    (void)installed;
}

} // namespace VLDesign::detail
