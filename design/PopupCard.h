#pragma once
// A pop-up window that shows one widget on a rounded card (popover radius, a
// soft 1 pt outline), as a popover the window system places: a click outside
// closes it. The content keeps its own size and background; its corners are
// cut to the card's.
#include "design/PopupShape.h"

#include <QPointer>
#include <QWidget>

namespace VLDesign {

class PopupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int outline = 1;

    // Takes ownership of `content`; `fill` is the card's colour under it
    // (the panel's unless given).
    PopupCard(QWidget* owner, QWidget* content, CardFill fill = nullptr);

    QWidget* content() const { return m_content; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_content;
    CardFill m_fill;
};

} // namespace VLDesign
