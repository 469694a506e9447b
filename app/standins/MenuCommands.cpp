/*
 * Builds the two menus the menu button shows, Velmo then Help, each parented to the given widget.
 * Their actions call into the application, its actions and its model. The three account items
 * follow the model's phase.
 */
#include "app/standins/MenuCommands.h"

#include "app/VelmoTerminalApp.h"
#include "core/Actions.h"
#include "core/TerminalModel.h"

#include <QMenu>

namespace velmo::terminal {

QList<QMenu*> makeMenus(VelmoTerminalApp& app, QWidget* parent)
{
    TerminalModel& model = app.model();
    Actions& actions = app.actions();

    auto* velmo = new QMenu(QStringLiteral("Velmo"), parent);
    // The slots capture app, actions and model by reference, with parent as their context, so
    // these objects must outlive parent.
    velmo->addAction(QStringLiteral("About Velmo"), parent, [&app] { app.about(); });
    velmo->addSeparator();
    QAction* settings = velmo->addAction(QStringLiteral("Settings…"), parent, [&actions] { actions.setShowSettings(true); });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QAction* account = velmo->addAction(QStringLiteral("Account…"), parent, [&actions] { actions.setShowAccount(true); });
    account->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    velmo->addSeparator();
    QAction* signOut = velmo->addAction(QStringLiteral("Sign Out"), parent, [&model] { model.signOut(); });

    // Enables Settings, Account and Sign Out only in the live phase. It runs once now and again on
    // every phase change, and the connection ends with parent.
    const auto liveOnly = [&model, settings, account, signOut] {
        const bool live = model.phase() == TerminalModel::Phase::live;
        for (QAction* action : {settings, account, signOut})
            action->setEnabled(live);
    };
    liveOnly();
    QObject::connect(&model, &TerminalModel::phaseChanged, parent, liveOnly);

    auto* help = new QMenu(QStringLiteral("Help"), parent);
    help->addAction(QStringLiteral("Velmo Help"), parent, [&app] { app.open(QStringLiteral("/docs")); });
    help->addAction(QStringLiteral("Terms & Policies"), parent, [&app] { app.open(QStringLiteral("/legal")); });
    return {velmo, help};
}

} // namespace velmo::terminal
