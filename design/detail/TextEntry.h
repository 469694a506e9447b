#pragma once
// Setup shared by the controls that host a native text entry or show plain
// captions: entries without frame or background of their own (the control
// paints the box), and labels that never read their text as rich text.
#include <QColor>
#include <QString>

class QFont;
class QLabel;
class QWidget;

namespace VLDesign::detail {

// A label showing `text` verbatim in `font`.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent);
void setTextColor(QWidget& widget, const QColor& color);
// Frameless, transparent, no platform focus rectangle, and keeping its place
// in the layout while hidden: `entry` is a QLineEdit, QTextEdit or
// anything that paints with the Base role.
void prepareEntry(QWidget& entry);
void setEntryColors(QWidget& entry, const QColor& text, const QColor& placeholder);

} // namespace VLDesign::detail
