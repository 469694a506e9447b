#pragma once
// Walks the keyboard focus with Tab (or Shift+Tab) as a trader would, for
// tests of where the keys go inside a sheet: the stops in order, whether the
// walk comes round to where it began, and what each stop is called.
#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>

namespace velmo::test {

struct TabWalk {
    QList<QPointer<QWidget>> stops; // the focus after each key, in order
    bool cameRound = false;         // the walk reached its first stop again
};

// Presses Tab (Shift+Tab with `back`) on the focused widget up to `limit`
// times, starting from `from`, which takes the focus first; stops once the
// focus comes back to the first stop reached. `visit` sees each new stop while
// the keys are on it.
inline TabWalk walkTabs(QWidget* from, bool back = false, int limit = 60,
                        const std::function<void(QWidget*)>& visit = {})
{
    TabWalk walk;
    from->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    QApplication::processEvents();
    for (int i = 0; i < limit; ++i) {
        QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : from;
        if (back)
            QTest::keyClick(at, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(at, Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (!walk.stops.isEmpty() && now == walk.stops.front()) {
            walk.cameRound = true;
            break;
        }
        if (visit)
            visit(now);
        walk.stops.append(now);
    }
    return walk;
}

// What a screen reader calls `widget`: its accessible name, else its class.
inline QString stopName(QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
    const QString name = read ? read->text(QAccessible::Name) : QString();
    return name.isEmpty() ? QStringLiteral("<%1>").arg(QString::fromLatin1(widget->metaObject()->className())) : name;
}

inline QStringList stopNames(const TabWalk& walk)
{
    QStringList names;
    for (const QPointer<QWidget>& stop : walk.stops)
        names << stopName(stop);
    return names;
}

} // namespace velmo::test
