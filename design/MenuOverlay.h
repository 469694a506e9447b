#pragma once
// The invisible pop-up button laid over a FieldSelect: it draws nothing,
// takes the clicks on the field and opens a menu of its titles with the
// selected one checked and placed over the field. Its items are rebuilt only
// when the list of titles changes.
#include <QStringList>
#include <QWidget>

class QActionGroup;
class QMenu;

namespace VLDesign {

class MenuOverlay : public QWidget {
    Q_OBJECT
public:
    explicit MenuOverlay(QWidget* parent = nullptr);

    const QStringList& titles() const { return m_titles; }
    // Rebuilds the items when `titles` differs from the current ones in
    // length or any element; otherwise leaves them untouched.
    void setTitles(const QStringList& titles);
    int selected() const { return m_selected; }
    // Checks item `index`; any index outside the items checks none.
    void setSelected(int index);
    QMenu* menu() const { return m_menu; }
    // Opens the menu with the selected item over the overlay.
    void open();

Q_SIGNALS:
    // The user chose item `index`.
    void picked(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();

    QMenu* m_menu;
    QActionGroup* m_group;
    QStringList m_titles;
    int m_selected = -1;
};

} // namespace VLDesign
