/*
 * Tests environment keys on widget trees. A value set on a widget is read by that widget and its
 * descendants, and the nearest ancestor that has one wins. Where nothing is set, an app-wide
 * default applies if one is given, and otherwise the key's own fallback. Setting a changed value
 * sends the environment change event once to each widget of the subtree, and reparenting changes
 * what a widget reads and notifies the subtree that moved. The keys are file-level constants
 * shared by all the tests, so a test that sets a default resets it before it ends.
 */
#include "design/Environment.h"

#include <QColor>
#include <QWidget>
#include <gtest/gtest.h>

using VLDesign::Environment;
using VLDesign::EnvironmentKey;

namespace {

// The second argument is the fallback, read where no widget up the chain and no app-wide default
// gives a value.
const EnvironmentKey<bool> inSheetKey{"test.inSheet", false};
const EnvironmentKey<QColor> accentKey{"test.accent", QColor(Qt::black)};

// Counts the change events a widget receives.
class Probe : public QWidget {
public:
    using QWidget::QWidget;
    // Count of environment change events; where events may already have arrived, tests compare it
    // with a starting count.
    int changes = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == Environment::changeEventType())
            ++changes;
        return QWidget::event(e);
    }
};

} // namespace

TEST(Environment, NearestValueUpTheParentChainWins)
{
    QWidget root;
    QWidget middle(&root);
    QWidget leaf(&middle);

    EXPECT_FALSE(inSheetKey(&leaf)) << "the key's fallback without any value or default";
    inSheetKey.set(&root, true);
    EXPECT_TRUE(inSheetKey(&leaf));
    // A value on the middle widget shadows the root's for the leaf, but not for the root itself.
    inSheetKey.set(&middle, false);
    EXPECT_FALSE(inSheetKey(&leaf));
    EXPECT_TRUE(inSheetKey(&root));
    // Clearing the middle widget's value lets the root's true show through again.
    inSheetKey.clear(&middle);
    EXPECT_TRUE(inSheetKey(&leaf));
}

TEST(Environment, AppWideDefaultAppliesWhereNothingIsSet)
{
    QWidget root;
    QWidget leaf(&root);
    accentKey.setDefault(QColor("#123456"));
    EXPECT_EQ(accentKey(&leaf), QColor("#123456"));
    // A value set on an ancestor outranks the app-wide default.
    accentKey.set(&root, QColor("#abcdef"));
    EXPECT_EQ(accentKey(&leaf), QColor("#abcdef"));
    // Setting an empty QVariant removes the default, so later tests see the key's own fallback.
    Environment::setDefault(accentKey.name(), QVariant());
}

TEST(Environment, AChangeReachesEveryWidgetOfTheSubtreeOnce)
{
    Probe root;
    Probe child(&root);
    Probe grandchild(&child);
    Probe outsider;

    // Only the widget that was set and its descendants hear of it; its parent does not.
    inSheetKey.set(&child, true);
    EXPECT_EQ(root.changes, 0);
    EXPECT_EQ(child.changes, 1);
    EXPECT_EQ(grandchild.changes, 1);

    // Setting the same value again sends no event, and a widget outside the tree never gets one.
    inSheetKey.set(&child, true); // unchanged: no event
    EXPECT_EQ(grandchild.changes, 1);
    EXPECT_EQ(outsider.changes, 0);
}

TEST(Environment, AReparentedWidgetReadsItsNewAncestors)
{
    QWidget sheet;
    QWidget page;
    inSheetKey.set(&sheet, true);
    QWidget field(&page);
    EXPECT_FALSE(inSheetKey(&field));
    // Values are looked up through the current parent at read time, so the move changes the result
    // at once.
    field.setParent(&sheet);
    EXPECT_TRUE(inSheetKey(&field));
}

TEST(Environment, MovingAContainerNotifiesItsWholeSubtree)
{
    QWidget sheet;
    inSheetKey.set(&sheet, true);
    auto* container = new QWidget;
    auto* child = new Probe(container);
    auto* grandchild = new Probe(child);
    // Recorded first because building the tree may already have delivered events.
    const int before = grandchild->changes;

    container->setParent(&sheet);
    EXPECT_GT(grandchild->changes, before) << "a grandchild of the moved container hears of it";
    EXPECT_GT(child->changes, before);
    EXPECT_TRUE(inSheetKey(grandchild));
}
