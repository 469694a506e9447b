#pragma once
// A row of choices, one of which is chosen, as the keyboard and a screen
// reader know it from the desktop's radio groups and tab bars: the row is one
// Tab stop, the arrow keys (and Home, End) choose the neighbouring segment at
// once, Space and Return have nothing left to do, and each segment reads as a
// radio button or page tab, checked while chosen. The ring goes round the
// whole row (a painted control) or round the tab that has the focus.
#include <QAccessible>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>

class QAbstractButton;
class QWidget;

namespace VLDesign {

// The segment an arrow, Home or End leads to from `current` among `count`;
// -1 for any other key. The ends do not wrap round. With none chosen, the
// keys forward start at the first segment and the keys back at the last.
int segmentAfterKey(int key, int current, int count);

struct Segment {
    QString name;
    QRectF rect; // in the control's coordinates
    bool chosen = false;
};

// A painted control of segments: it takes Tab focus and the ring (of
// `ringRadius`), its keys call `choose` with a segment's index, and it reads
// as a `groupRole` holding one `segmentRole` item per segment.
void keyboardSegments(QWidget* control, QAccessible::Role groupRole, QAccessible::Role segmentRole, qreal ringRadius,
                      std::function<QList<Segment>()> segments, std::function<void(int)> choose);

// A strip of tab buttons: the keys click the neighbouring tab and move the
// focus onto it; each reads as a `role` (a page tab, or a radio button where
// the strip is a choice), checked while `selected` returns its index. Call
// syncTabStops() whenever the selection changes.
void keyboardTabs(const QList<QAbstractButton*>& tabs, std::function<int()> selected,
                  QAccessible::Role role = QAccessible::PageTab);
// Only the selected tab (the first when none is) is a Tab stop, so Tab
// enters the strip where its selection is and leaves it with the next press.
void syncTabStops(const QList<QAbstractButton*>& tabs, int selected);

} // namespace VLDesign
