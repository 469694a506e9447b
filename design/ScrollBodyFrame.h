#pragma once
// Holds a scroll container at its body's height, between bounds: a scroll
// area's own size hint stops well short of its content, so a sheet around it
// would otherwise be too short, or a scrolling content area too small.
#include <QWidget>

#include <climits>

namespace VLDesign {

class VLScroll;

class ScrollBodyFrame : public QWidget {
public:
    struct Bounds {
        int minimum = 0;       // the body's height is at least this
        int maximum = INT_MAX; // and at most this; the rest scrolls
        int shrinkTo = 0;      // the least height a layout may give the frame
        int widthForHint = 0;  // the width the size hint lays the body out at while unshown (0: its own)
    };

    // No layout of its own: a layout's height-for-width would stand in for
    // this frame's. `scroll` becomes the frame's child and fills it.
    ScrollBodyFrame(QWidget* body, VLScroll* scroll, Bounds bounds);

    int bodyHeight(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return bodyHeight(width); }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_body;
    VLScroll* m_scroll;
    Bounds m_bounds;
};

} // namespace VLDesign
