#pragma once
// One entry of a popover menu: an optional icon, a one-line title over an
// optional one-line detail, and a check mark when it is the active choice.
// Highlighted (the raised surface, corner radius 7) under the pointer or when
// active. A click anywhere in it calls `action`. It stretches to the width
// offered. Texts are shown verbatim.
#include "design/VLIcon.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace VLDesign {

class Palette;

class VLMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int iconSide = 13;
    static constexpr int checkSide = 12;
    static constexpr int spacing = 10;
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 8;
    static constexpr int minimumGap = 4;

    VLMenuRow(const QString& title, const std::optional<QString>& detail, std::optional<VLIcon::Name> icon,
              bool active, std::function<void()> action, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const std::optional<QString>& detail() const { return m_detail; }
    std::optional<VLIcon::Name> icon() const { return m_icon; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isHovering() const { return m_hovering; }
    bool isHighlighted() const { return m_hovering || m_active; }
    // Where the title starts, from the row's left edge.
    qreal titleX() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    std::optional<QString> m_detail;
    std::optional<VLIcon::Name> m_icon;
    bool m_active;
    std::function<void()> m_action;
    bool m_hovering = false;
};

} // namespace VLDesign
