#pragma once
// One tab of VLTabs (module-private): an optional icon and a title, bold in
// the text colour on the active-tab fill when selected, regular in the
// tertiary colour otherwise (on the row-hover fill under the pointer), with a
// hairline at its trailing edge dividing it from the next tab.
#include "design/VLIcon.h"

#include <QAbstractButton>
#include <optional>

namespace VLDesign {

class TabButton : public QAbstractButton {
    Q_OBJECT
public:
    TabButton(const QString& label, std::optional<VLIcon::Name> icon, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    std::optional<VLIcon::Name> icon() const { return m_icon; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isHovering() const { return m_hovering; }
    QFont labelFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    std::optional<VLIcon::Name> m_icon;
    bool m_active = false;
    bool m_hovering = false;
};

} // namespace VLDesign
