#pragma once
// The invisible pop-up button laid over a FieldSelect: it draws nothing,
// takes the clicks on the field and opens the kit's menu of its titles with
// the selected one ticked and placed over the field. Its items are rebuilt
// only when the list of titles changes.
#include <QStringList>
#include <QWidget>

namespace VLDesign {

namespace detail {
class MenuPopup;
}

class MenuOverlay : public QWidget {
    Q_OBJECT
public:
    explicit MenuOverlay(QWidget* parent = nullptr);

    const QStringList& titles() const;
    // Rebuilds the items when `titles` differs from the current ones in
    // length or any element; otherwise leaves them untouched.
    void setTitles(const QStringList& titles);
    // The ticked item; -1 while none is.
    int selected() const;
    // Ticks item `index`; an index outside the items leaves the tick where
    // it is.
    void setSelected(int index);
    detail::MenuPopup* menu() const { return m_menu; }
    // Opens the menu with the ticked item over the overlay.
    void open();

Q_SIGNALS:
    // The user chose item `index`.
    void picked(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    detail::MenuPopup* m_menu;
};

} // namespace VLDesign
