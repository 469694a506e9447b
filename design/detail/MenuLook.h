#pragma once
// The kit's menu look, drawn the same by the selects' menu (MenuPopup) and by
// every QMenu under VLMenuStyle: a panel-coloured card (popover radius, soft
// border) of rows in vlBody, the current row on the raised surface. A
// checkable menu reserves a tick column and ticks in the accent colour; a
// disabled row fades as a disabled button does; a shortcut stands muted at
// the right, before a submenu's chevron.
#include <QPainterPath>
#include <QString>

class QPainter;

namespace VLDesign {

class Palette;

namespace detail::MenuLook {

inline constexpr int rowHeight = 26;
inline constexpr int padding = 5;         // around the rows, inside the card
inline constexpr int textPadding = 10;    // from a row's edge to its text
inline constexpr int tickSide = 12;
inline constexpr int tickColumn = tickSide + 8; // tick and gap, when checkable
inline constexpr int rowRadius = 7;
inline constexpr int separatorHeight = 9;
inline constexpr int shortcutGap = 24;    // between a title and its shortcut
inline constexpr int chevronSide = 10;
inline constexpr int chevronColumn = chevronSide + 8; // gap and chevron, in a menu with submenus

struct Row {
    QString title{};             // plain text, drawn as it stands
    QString shortcut{};          // empty: none
    qreal shortcutColumn = 0;    // the width kept for shortcuts in this menu; 0 for none
    bool current = false;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    bool submenu = false;
};

QPainterPath cardOutline(const QRectF& bounds);
// Fills and strokes the card; leaves the painter's state as it found it.
void paintCard(QPainter& painter, const QPainterPath& outline, const Palette& palette);
void paintRow(QPainter& painter, const QRectF& rect, const Row& row, const Palette& palette);
void paintSeparator(QPainter& painter, const QRectF& rect, const Palette& palette);
// The width a row needs for its title, without the columns the menu keeps
// for ticks, shortcuts and chevrons.
qreal titleWidth(const QString& title);

} // namespace detail::MenuLook

} // namespace VLDesign
