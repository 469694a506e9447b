#pragma once
// What VLSegmented and WebSegmented share: the options, the selection they
// stand for, the click handling and the keys. A click on a segment writes its
// value, also when it is already the selection; an arrow key chooses the
// neighbouring segment as a click would. The subclass lays out and draws.
#include "design/Option.h"

#include <QRectF>
#include <QWidget>

namespace VLDesign::detail {

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    const Options& options() const { return m_options; }
    void setOptions(const Options& options);
    QVariant selection() const { return m_selection; }
    // A programmatic write: emits selectionChanged() only when the value
    // changes, and never selectionEdited().
    void setSelection(const QVariant& value);
    // The index of the first option equal to the selection, -1 for none.
    int selectedIndex() const { return indexOfValue(m_options, m_selection); }
    // The clickable rectangle of segment `index`, in widget coordinates.
    virtual QRectF segmentRect(int index) const = 0;
    // The segment held down with the pointer still on it; -1 for none.
    int pressedIndex() const { return m_pressedInside ? m_pressed : -1; }
    // What a click on segment `index` does: writes its value and tells of the edit.
    void choose(int index);

Q_SIGNALS:
    void selectionChanged(const QVariant& value);
    // Every click on a segment, after the selection was written; re-choosing
    // the selected segment emits it too.
    void selectionEdited(const QVariant& value);

protected:
    SegmentedControl(const Options& options, const QVariant& selection, QWidget* parent);
    virtual void optionsChanged() {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int segmentAt(const QPointF& point) const;

    Options m_options;
    QVariant m_selection;
    int m_pressed = -1;
    bool m_pressedInside = false;
};

} // namespace VLDesign::detail
