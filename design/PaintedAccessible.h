#pragma once
// What a painted view holds, read to assistive technology. A view that paints
// figures, rows or row buttons without a widget for each gives a function
// listing them; they become its accessible children (a text, a row with its
// cells, a button with its press), asked for afresh at every query so they
// are always the ones on screen.
#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

namespace VLDesign {

struct PaintedItem {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    QString value;
    QRect rect; // in the view's coordinates
    bool current = false;
    bool checkable = false; // a radio button or tab, checked while `current`
    std::function<void()> press; // a button's action; none for a text
    QList<PaintedItem> children;

    static PaintedItem text(QString name, QString value = {}, QRect rect = {})
    {
        PaintedItem item;
        item.name = std::move(name);
        item.value = std::move(value);
        item.rect = rect;
        return item;
    }
    static PaintedItem button(QString name, QRect rect, std::function<void()> press)
    {
        PaintedItem item = text(std::move(name), {}, rect);
        item.role = QAccessible::Button;
        item.press = std::move(press);
        return item;
    }
    static PaintedItem cell(QString name, QString value, QRect rect)
    {
        PaintedItem item = text(std::move(name), std::move(value), rect);
        item.role = QAccessible::Cell;
        return item;
    }
    // One choice of a group (a radio button, a page tab), checked while chosen.
    static PaintedItem choice(QAccessible::Role role, QString name, QRect rect, bool chosen, std::function<void()> press)
    {
        PaintedItem item = button(std::move(name), rect, std::move(press));
        item.role = role;
        item.checkable = true;
        item.current = chosen;
        return item;
    }
    static PaintedItem row(QString name, QRect rect, bool current, QList<PaintedItem> children)
    {
        PaintedItem item = text(std::move(name), {}, rect);
        item.role = QAccessible::Row;
        item.current = current;
        item.children = std::move(children);
        return item;
    }
};

// Call in the view's constructor, before anything asks for its interface
// (setting its accessible name already does, while assistive technology is on).
void exposePaintedItems(QWidget* view, QAccessible::Role role, std::function<QList<PaintedItem>()> items);
// The view's own value as assistive technology reads it (a stepper's number).
void exposePaintedValue(QWidget* view, std::function<QString()> value);
// After the items changed: assistive technology reads them again.
void paintedItemsChanged(QWidget* view);

// A painted line that tells the trader something (a problem, an outcome, a
// notice): its accessible name is its text, and assistive technology is
// alerted when the line comes on screen with a text and whenever it is given
// a new one while shown. Call spokenLineChanged() with each new text.
void exposeSpokenLine(QWidget* line, QAccessible::Role role = QAccessible::AlertMessage);
void spokenLineChanged(QWidget* line, const QString& text);

} // namespace VLDesign
