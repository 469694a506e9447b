#pragma once
// A popover of the chart toolbar drawn inside the window: a layer over the
// whole window holding the design kit's popover card with the content,
// opened below its anchor button, in the palette its anchor is shown in. A
// press outside the card, or Escape,
// dismisses it (the owner closes it by deleting the layer).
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

    VLDesign::VLPopover* card() const { return m_card; }
    QWidget* content() const { return m_content; }
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    QWidget* m_content;
    VLDesign::VLPopover* m_card;
    std::function<void()> m_onDismiss;
};

} // namespace velmo::chart::detail
