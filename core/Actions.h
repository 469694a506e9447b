#pragma once
// The window's routing flags: which app-level sheet is open, the market-watch
// column, the terminal panel's tab, the add-file request and the last short
// notice; and the appearance preference, restored at creation, saved and
// applied on every assignment.
//
// Main thread only. A setter that receives the value the field already holds
// stores it without emitting; setAppearance() still saves and applies.
#include "core/Appearance.h"
#include "core/PanelTab.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velmo {

class Defaults;

class Actions : public QObject {
    Q_OBJECT
public:
    // Restores the appearance from `defaults` (which must outlive this) without applying it.
    explicit Actions(Defaults& defaults, QObject* parent = nullptr);

    // Gives the application the palette of the current appearance. The root
    // view calls it once when first shown; assignments apply by themselves.
    void apply();

    Appearance appearance() const { return m_appearance; }
    bool showTicket() const { return m_showTicket; }
    bool showAccount() const { return m_showAccount; }
    bool showSettings() const { return m_showSettings; }
    bool showPassword() const { return m_showPassword; }
    bool showFiles() const { return m_showFiles; }
    bool showMarketWatch() const { return m_showMarketWatch; }
    PanelTab tab() const { return m_tab; }
    // The File menu's "Open File…" sets it with showFiles.
    bool addBot() const { return m_addBot; }
    // The last short notice, which the window shows as a toast: "Saved <file
    // name>" after a statement export (nothing when none was saved), or what
    // the account showed of a trading request whose reply was lost.
    const std::optional<QString>& notice() const { return m_notice; }

    void setAppearance(Appearance appearance);
    void setShowTicket(bool show);
    void setShowAccount(bool show);
    void setShowSettings(bool show);
    void setShowPassword(bool show);
    void setShowFiles(bool show);
    void setShowMarketWatch(bool show);
    void setTab(PanelTab tab);
    void setAddBot(bool add);
    void setNotice(std::optional<QString> notice);

Q_SIGNALS:
    void appearanceChanged(velmo::Appearance appearance);
    void showTicketChanged(bool show);
    void showAccountChanged(bool show);
    void showSettingsChanged(bool show);
    void showPasswordChanged(bool show);
    void showFilesChanged(bool show);
    void showMarketWatchChanged(bool show);
    void tabChanged(velmo::PanelTab tab);
    void addBotChanged(bool add);
    void noticeChanged();

private:
    Defaults& m_defaults;
    Appearance m_appearance;
    bool m_showTicket = false;
    bool m_showAccount = false;
    bool m_showSettings = false;
    bool m_showPassword = false;
    bool m_showFiles = false;
    bool m_showMarketWatch = true;
    PanelTab m_tab = PanelTab::trade;
    bool m_addBot = false;
    std::optional<QString> m_notice;
};

} // namespace velmo
