/*
 * Holds the window's routing flags. Each setter stores the value through changeTo and emits that
 * field's signal only when the value changed. The appearance is read from Defaults once, at
 * construction. apply() pushes it to the application palette, and setAppearance() saves and
 * applies it on every call.
 */
#include "core/Actions.h"
#include "core/detail/ChangeTo.h"

#include "core/Defaults.h"

namespace velmo {

using detail::changeTo;

Actions::Actions(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_appearance(restoreAppearance(defaults))
{
}

void Actions::apply() { applyAppearance(m_appearance); }

void Actions::setAppearance(Appearance appearance)
{
    if (changeTo(m_appearance, appearance))
        Q_EMIT appearanceChanged(appearance);
    // Every assignment saves and applies, so the stored value and the palette follow the last choice.
    saveAppearance(m_defaults, m_appearance);
    // Applied even when unchanged, so a system appearance picks up a desktop scheme that changed
    // since the last call.
    apply();
}

void Actions::setShowTicket(bool show)
{
    if (changeTo(m_showTicket, show))
        Q_EMIT showTicketChanged(show);
}

void Actions::setShowAccount(bool show)
{
    if (changeTo(m_showAccount, show))
        Q_EMIT showAccountChanged(show);
}

void Actions::setShowSettings(bool show)
{
    if (changeTo(m_showSettings, show))
        Q_EMIT showSettingsChanged(show);
}

void Actions::setShowPassword(bool show)
{
    if (changeTo(m_showPassword, show))
        Q_EMIT showPasswordChanged(show);
}

void Actions::setShowFiles(bool show)
{
    if (changeTo(m_showFiles, show))
        Q_EMIT showFilesChanged(show);
}

void Actions::setShowMarketWatch(bool show)
{
    if (changeTo(m_showMarketWatch, show))
        Q_EMIT showMarketWatchChanged(show);
}

void Actions::setTab(PanelTab tab)
{
    if (changeTo(m_tab, tab))
        Q_EMIT tabChanged(tab);
}

void Actions::setAddBot(bool add)
{
    if (changeTo(m_addBot, add))
        Q_EMIT addBotChanged(add);
}

void Actions::setNotice(std::optional<QString> notice)
{
    // Setting the same text again emits nothing, so showing an identical toast twice needs a reset
    // to nullopt in between.
    if (changeTo(m_notice, std::move(notice)))
        Q_EMIT noticeChanged();
}

} // namespace velmo
