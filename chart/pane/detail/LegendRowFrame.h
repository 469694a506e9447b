#pragma once
// The frame both legend rows share: a swatch, a name, a second quieter text
// and, while the pointer is over the row or the indicator is hidden, three
// 20-pt symbol buttons (hide or show, settings, remove), on the panel colour
// in a small rounded rectangle sized to its content. Painted as one widget.
// From the keyboard it is one Tab stop that shows its buttons while it has
// the focus; Return, Space, the Menu key or Shift+F10 open a menu of them.
#include "design/Palette.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>

namespace velmo::chart::detail {

class LegendRowFrame : public QWidget {
    Q_OBJECT
public:
    using Role = std::function<QColor(const VLDesign::Palette&)>;

    struct Look {
        QColor swatch; // invalid: the palette's accent
        QString name;
        QString detail; // empty: no second text
        Role detailRole;
        bool hidden = false;
    };
    struct Button {
        QString symbol;
        QString tooltip;
        std::function<void()> action;
    };

    explicit LegendRowFrame(QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    bool isHovering() const { return m_hovering; }
    bool buttonsShown() const { return m_hovering || m_look.hidden || hasFocus(); }
    const std::array<Button, 3>& buttons() const { return m_buttons; }
    // Where button `index` lies; empty while the buttons are not shown.
    QRectF buttonRect(int index) const;
    // The button under `point`; -1 for none.
    int buttonAt(QPointF point) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The row's size changed (the buttons came or went, the texts changed).
    void resized();

protected:
    void setLook(Look look);
    void setButtons(std::array<Button, 3> buttons);

    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);
    // The buttons as a menu, under the row's name.
    void openMenu();
    qreal textsWidth() const;
    void refit();
    void refitLater();

    Look m_look;
    std::array<Button, 3> m_buttons;
    bool m_hovering = false;
};

} // namespace velmo::chart::detail
