#pragma once
// Text that must stay on its one line: a row's title or a name from outside
// (a bundle's, an input's label). A line break or control character reads as
// a space, and a label too long for its room ends in an ellipsis, the whole
// text in its tooltip, instead of pushing its row's controls away.
#include <QLabel>

namespace VLDesign {

// `text` with every line break and control character as a space.
QString oneLine(const QString& text);

// A plain-text QLabel that shrinks below its text's width by eliding it. With
// word wrap on it is a plain QLabel that never asks for more than a narrow
// minimum width: a word longer than its room is cut, not given the room.
class OneLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit OneLineLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text as drawn now: one line, elided to the label's width.
    QString shownText() const;
    // The whole text in the tooltip even when it fits (a line whose full
    // wording matters, such as an error).
    void setToolTipAlways(bool always);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncToolTip();
    bool m_toolTipAlways = false;
};

} // namespace VLDesign
