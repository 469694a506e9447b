#pragma once
// The square icon-only button: a stroke icon (0.54 of the side, weight 1.9)
// on a tile of radius 3. Active, it is an accent tile with a white icon;
// bare, it shows no tile until hovered. Hover fades with Motion::hover. It
// has no disabled look: a click always runs the action.
#include "design/VLIcon.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace VLDesign {

class Palette;
namespace detail {
class Fade;
}

class VLIconButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Colors {
        QColor fill;
        QColor stroke;
        QColor icon;
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(const Palette& palette, bool active, bool bare, bool hovering);
    static constexpr qreal iconScale = 0.54;
    static constexpr qreal iconWeight = 1.9;
    static constexpr qreal cornerRadius = 3;

    // `help` is the tooltip (none when empty); `side` the square's side.
    VLIconButton(VLIcon::Name icon, const QString& help, bool active, qreal side, bool bare,
                 std::function<void()> action, QWidget* parent = nullptr);

    VLIcon::Name iconName() const { return m_icon; }
    void setIconName(VLIcon::Name icon);
    QString help() const { return m_help; }
    void setHelp(const QString& help);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isBare() const { return m_bare; }
    void setBare(bool bare);
    qreal side() const { return m_side; }
    qreal iconSide() const { return m_side * iconScale; }
    bool isHovering() const;
    // The colours drawn now, hover blended while it fades.
    Colors currentColors() const;

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VLIcon::Name m_icon;
    QString m_help;
    bool m_active;
    qreal m_side;
    bool m_bare;
    std::function<void()> m_action;
    detail::Fade* m_hover;
};

} // namespace VLDesign
