#pragma once
// A popover of the chart toolbar drawn inside the window: a layer over the
// whole window holding the design kit's popover card with the content,
// opened below its anchor button, in the palette its anchor is shown in. A
// press outside the card, or Escape,
// dismisses it (the owner closes it by deleting the layer). While it is open
// Tab goes round its own controls only (Down enters them), and when it goes
// the keyboard is back on its anchor.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace VLDesign {
class VLPopover;
}

namespace velmo::chart::detail {

class ChartPopover : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    ChartPopover(QWidget* anchor, QWidget* content, std::function<void()> onDismiss);
    ~ChartPopover() override;

    VLDesign::VLPopover* card() const { return m_card; }
    QWidget* content() const { return m_content; }
    void place();
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void returnFocus();

    QPointer<QWidget> m_anchor;
    QWidget* m_content;
    VLDesign::VLPopover* m_card;
    std::function<void()> m_onDismiss;
    bool m_closedByKeys = false;
};

} // namespace velmo::chart::detail
