#pragma once
// What a stand-in view draws until the module that owns the view replaces
// it: its name, quietly, in the middle of the space the shell gives it.
#include <QString>
#include <QWidget>

namespace velmo {

class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    // A pane stand-in fills itself with the glass colour, as the panes do.
    explicit PlaceholderView(const QString& name, bool pane = false, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    bool m_pane;
};

} // namespace velmo
