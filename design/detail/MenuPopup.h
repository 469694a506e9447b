#pragma once
// The open menu of the selects, drawn in the kit's menu look (MenuLook) rather
// than the platform's, the row under the pointer or the keyboard current.
// Titles are plain text (an "&" is a character, never a mnemonic). A
// checkable menu reserves a tick column and ticks the checked row.
//
// Keys: Up and Down (wrapping), Home, End, Page Up and Page Down move the
// current row; Return, Enter or Space choose it; Escape closes. A click
// outside the menu closes it. Long lists scroll within the screen.
#include "design/detail/MenuLook.h"

#include <QStringList>
#include <QWidget>

namespace VLDesign::detail {

class MenuPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = MenuLook::rowHeight;
    static constexpr int padding = MenuLook::padding;
    static constexpr int textPadding = MenuLook::textPadding;
    static constexpr int tickColumn = MenuLook::tickColumn;
    static constexpr int rowRadius = MenuLook::rowRadius;

    // `owner` is the control that opens the menu: the menu reads its palette.
    explicit MenuPopup(QWidget* owner);

    const QStringList& titles() const { return m_titles; }
    // Takes new titles only when they differ in length or any element; then
    // counts one more rebuild.
    void setTitles(const QStringList& titles);
    int rebuilds() const { return m_rebuilds; }
    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool checkable);
    int checkedIndex() const { return m_checked; }
    // An index outside the rows leaves the checked row as it is.
    void setCheckedIndex(int index);
    // The row the keyboard or the pointer is on; -1 for none.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // Opens with its top-left at `topLeft` (global), at least `minimumWidth`
    // wide, kept on the screen. With `over` set, row `over` is placed at
    // `topLeft` instead, so that it lies over the control.
    void popup(const QPoint& topLeft, int minimumWidth, int over = -1);
    // The row's rectangle in the menu's coordinates.
    QRect rowRect(int index) const;
    int rowAt(const QPoint& pos) const;
    // Closes the menu, then reports `index`.
    void choose(int index);

    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int visibleRows() const;
    void scrollTo(int index);
    void setFirstRow(int first);

    QWidget* m_owner;
    QStringList m_titles;
    int m_rebuilds = 0;
    bool m_checkable = false;
    int m_checked = -1;
    int m_current = -1;
    int m_first = 0;     // first row shown, when the list scrolls
    int m_maxRows = 0;   // rows that fit on the screen; 0 before the first popup
    bool m_pressedInside = false;
};

} // namespace VLDesign::detail
