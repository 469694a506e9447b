#pragma once
// A strip of tabs, 30 pt high on the panel-header colour with a soft hairline
// along its bottom, optional trailing content 10 pt in from its trailing
// edge. The selection belongs to the caller: setSelection() shows a value
// (no tab is active when none has it), and pressing a tab asks for its value
// through selectionChanged().
#include "design/VLIcon.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace VLDesign {

class Hairline;

class TabButton;

class VLTabs : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QVariant value;
        QString title;
        std::optional<VLIcon::Name> icon;
    };

    // The strip takes ownership of `trailing`.
    VLTabs(std::vector<Tab> tabs, const QVariant& selection, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    // Tabs without icons, from (value, title) pairs.
    VLTabs(const std::vector<std::pair<QVariant, QString>>& tabs, const QVariant& selection,
           QWidget* trailing = nullptr, QWidget* parent = nullptr);

    const std::vector<Tab>& tabs() const { return m_tabs; }
    QVariant selection() const { return m_selection; }
    // Shows `value` as selected; emits nothing.
    void setSelection(const QVariant& value);
    QWidget* trailing() const { return m_trailing; }

    // The tab buttons, in display order.
    const std::vector<TabButton*>& buttons() const { return m_buttons; }

Q_SIGNALS:
    // A tab was pressed whose value differs from the selection; the selection is already `value`.
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void select(const QVariant& value);
    int selectedIndex() const;
    QList<QAbstractButton*> tabButtons() const;

    std::vector<Tab> m_tabs;
    std::vector<TabButton*> m_buttons;
    QVariant m_selection;
    QPointer<QWidget> m_trailing;
    Hairline* m_bottomLine; // over the content, as an overlay
};

} // namespace VLDesign
