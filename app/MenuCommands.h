#pragma once
// The menu bar's commands as a table: titles, shortcuts, enable rules,
// check marks and effects, all functions of the four long-lived models, so
// the table is tested without widgets. makeMenus() turns it into the menus
// the menu button offers and the window's shortcuts. Enable rules, titles
// and check marks follow the models continuously (a disabled item's shortcut
// does nothing); the notification toggles and "One-Click Trading" are read
// from the settings each time a menu opens.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QMenu;
class QWidget;

namespace VLDesign {
class ToastCenter;
}

namespace velmo {
class Actions;
class BotsStore;
class ClientPreferences;
class Defaults;
class SaveLocationPicker;
class TerminalModel;
namespace chart {
class ChartViewModel;
}
} // namespace velmo

namespace velmo::terminal {

class VelmoTerminalApp;

struct MenuItem {
    enum class Kind { command, toggle, separator, submenu };
    Kind kind = Kind::command;
    QString title;
    // When set, the title is chosen afresh from the models.
    std::function<QString()> dynamicTitle;
    // The first is the one shown; the others are what other keyboards deliver
    // for the same keys (Shift+= gives "+", Shift+. gives ">").
    QList<QKeySequence> shortcuts;
    // Empty: always enabled.
    std::function<bool()> enabled;
    // Toggles only.
    std::function<bool()> checked;
    std::function<void()> trigger;
    std::vector<MenuItem> children;

    QString currentTitle() const { return dynamicTitle ? dynamicTitle() : title; }
    bool isEnabled() const { return !enabled || enabled(); }
    bool isChecked() const { return checked && checked(); }
};

struct MenuSpec {
    QString title;
    std::vector<MenuItem> items;
};

class MenuCommands : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        TerminalModel& model;
        Actions& actions;
        chart::ChartViewModel& chart;
        BotsStore& bots;
        Defaults& defaults;
        std::function<void()> about;
        std::function<void(const QString&)> open;
        // Where the statement export saves.
        std::shared_ptr<SaveLocationPicker> picker;
        // Where a failed export or a refused notification choice is told (none: nowhere).
        QPointer<VLDesign::ToastCenter> toasts;
    };

    explicit MenuCommands(Inputs inputs, QObject* parent = nullptr);
    ~MenuCommands() override;

    // "Velmo", "File", "View", "Trade", "Account", "Files", "Help".
    const std::vector<MenuSpec>& menus() const { return m_menus; }
    // The item at a path of titles ("Trade", "New Order…"); null when none.
    // Dynamic titles are matched as they read now.
    const MenuItem* find(const QStringList& path) const;

Q_SIGNALS:
    // A value an enable rule, title or check mark reads has changed.
    void changed();

private:
    void build();
    void exportStatement();

    Inputs m_in;
    ClientPreferences* m_prefs;
    std::vector<MenuSpec> m_menus;
};

// A title as a menu shows it: a literal "&" is doubled, never a mnemonic.
QString menuText(const QString& title);

// Where the statement's save dialog opens: the user's documents folder, else home.
QString saveFolder();
// The statement's save dialog, in saveFolder() with `suggestedName` filled in.
std::unique_ptr<QFileDialog> statementSaveDialog(QWidget* parent, const QString& suggestedName,
                                                 const QString& mimeType);

// Where to save the statement, asked in that dialog over `parent`; none when
// the trader cancels. The keys go back where they were either way.
std::optional<QString> askStatementLocation(QWidget* parent, const QString& suggestedName, const QString& mimeType);

// Gives `window` the shortcuts of `menus`' items (made by makeMenus()), each
// under exactly the keys its menu shows, application-wide; a press that
// reaches the window unclaimed runs the one item it spells in another form.
void addMenuShortcuts(QWidget* window, const QList<QMenu*>& menus);

// The menus of the application for the menu button, over a table the menus own.
QList<QMenu*> makeMenus(VelmoTerminalApp& app, QWidget* parent);
// The same over a given table (tests).
QList<QMenu*> makeMenus(MenuCommands& commands, QWidget* parent);

} // namespace velmo::terminal
