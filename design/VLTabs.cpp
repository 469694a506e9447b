/*
 * Builds a horizontal strip of TabButtons, one per tab, followed by an expanding spacer and an
 * optional trailing widget. The selection is a QVariant compared with each tab's value. Clicks go
 * through select(), which updates the buttons and emits; setSelection() updates them without
 * emitting. Keyboard tab handling gets the buttons and a callback for the selected index. The
 * bottom hairline is an overlay that resizeEvent() keeps along the bottom edge and above the
 * buttons.
 */
#include "design/VLTabs.h"

#include "design/EnvironmentValues.h"
#include "design/Hairline.h"
#include "design/SegmentKeys.h"
#include "design/TabButton.h"
#include "design/Tokens.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace VLDesign {

namespace {

// Adapts (value, title) pairs into Tabs with no icon for the delegating constructor.
std::vector<VLTabs::Tab> withoutIcons(const std::vector<std::pair<QVariant, QString>>& pairs)
{
    std::vector<VLTabs::Tab> tabs;
    tabs.reserve(pairs.size());
    for (const auto& [value, title] : pairs)
        tabs.push_back({value, title, std::nullopt});
    return tabs;
}

} // namespace

VLTabs::VLTabs(std::vector<Tab> tabs, const QVariant& selection, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      m_tabs(std::move(tabs)),
      m_selection(selection),
      m_trailing(trailing),
      m_bottomLine(new Hairline(true, false, false, this))
{
    setFixedHeight(Size::tabBar);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Tab& tab : m_tabs) {
        auto* button = new TabButton(tab.title, tab.icon, this);
        // A tab is active only when its value equals the selection. With no match, no tab is
        // active.
        button->setActive(tab.value == m_selection);
        // Each lambda captures its own copy of the value, so each button selects its own tab.
        const QVariant value = tab.value;
        connect(button, &QAbstractButton::clicked, this, [this, value] { select(value); });
        layout->addWidget(button);
        m_buttons.push_back(button);
    }
    // The callback reads selectedIndex() when it is called, so it follows later changes to the
    // selection.
    keyboardTabs(tabButtons(), [this] { return selectedIndex(); });
    layout->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (m_trailing) {
        // Reparenting makes the strip own the trailing widget.
        m_trailing->setParent(this);
        layout->addWidget(m_trailing, 0, Qt::AlignVCenter);
        layout->addSpacing(10);
    }
}

VLTabs::VLTabs(const std::vector<std::pair<QVariant, QString>>& tabs, const QVariant& selection, QWidget* trailing,
               QWidget* parent)
    : VLTabs(withoutIcons(tabs), selection, trailing, parent)
{
}

void VLTabs::setSelection(const QVariant& value)
{
    if (value == m_selection)
        return;
    m_selection = value;
    // m_buttons and m_tabs share indices, since both were filled in the same constructor loop.
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setActive(m_tabs[i].value == m_selection);
    syncTabStops(tabButtons(), selectedIndex());
}

int VLTabs::selectedIndex() const
{
    // With duplicate values, the first matching tab wins; with none, the result is -1.
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].value == m_selection)
            return int(i);
    return -1;
}

QList<QAbstractButton*> VLTabs::tabButtons() const
{
    return QList<QAbstractButton*>(m_buttons.begin(), m_buttons.end());
}

void VLTabs::select(const QVariant& value)
{
    // Pressing the already selected tab emits nothing.
    if (value == m_selection)
        return;
    // The selection is stored before the signal, so slots reading selection() see the new value.
    setSelection(value);
    Q_EMIT selectionChanged(value);
}

void VLTabs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Env::palette(this).panelHeader());
}

void VLTabs::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_bottomLine->setGeometry(0, height() - Size::hairline, width(), Size::hairline);
    // The hairline was created before the buttons, so they would stack over it. Raising it keeps
    // the line visible.
    m_bottomLine->raise();
}

} // namespace VLDesign
