#pragma once
// Draws what a widget shows beyond its own rectangle, such as the outer half
// of a focus ring or a halo, which Qt would clip: a see-through companion in
// the nearest ancestor that holds the whole drawing (never above a scroll
// viewport, which clips on purpose), stacked just above the branch holding
// the widget. It paints only outside the widget's rectangle (the widget
// paints the inside itself), follows the widget and its ancestors as they
// move, resize, hide or change parent, and takes no input.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace VLDesign::detail {

class Overflow : public QWidget {
public:
    // `paint` draws in the owner's coordinates; `reach` is how far past the
    // owner's rectangle it may draw. The owner deletes the companion.
    Overflow(QWidget* owner, int reach, std::function<void(QPainter&)> paint);
    ~Overflow() override;

    QWidget* owner() const { return m_owner; }
    // Finds the host again and takes the place and size the owner needs.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* findHost() const;
    void watchChain();

    QPointer<QWidget> m_owner;
    int m_reach;
    std::function<void(QPainter&)> m_paint;
    QList<QPointer<QWidget>> m_watched;
    bool m_placing = false;
};

} // namespace VLDesign::detail
