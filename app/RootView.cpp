#include "app/RootView.h"

#include "accounts/AccountSheet.h"
#include "accounts/PasswordSheet.h"
#include "accounts/SettingsSheet.h"
#include "accounts/SignInView.h"
#include "app/ConnectingFace.h"
#include "app/SettingsNotice.h"
#include "app/ShellRules.h"
#include "app/SystemColorScheme.h"
#include "app/TerminalLayout.h"
#include "app/TerminalTheme.h"
#include "app/WindowChrome.h"
#include "chart/model/ChartViewModel.h"
#include "bots/BotsStore.h"
#include "bots/ui/FilesSheet.h"
#include "core/Actions.h"
#include "core/Defaults.h"
#include "core/NotificationCenter.h"
#include "core/TradeWatch.h"
#include "core/detail/ChangeTo.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderTicket.h"
#include "trading/SheetDismissal.h"
#include "design/EnvironmentValues.h"
#include "design/ToastCenter.h"
#include "design/VLScrim.h"
#include "design/VLToastLayer.h"

#include <QVBoxLayout>

namespace velmo::terminal {

namespace {

// The sheets bound to a flag of Actions, in attachment order.
struct FlagBinding {
    RootView::Sheet sheet;
    bool (Actions::*isShown)() const;
    void (Actions::*setShown)(bool);
    void (Actions::*changed)(bool);
};

const FlagBinding kFlagSheets[] = {
    {RootView::Sheet::ticket, &Actions::showTicket, &Actions::setShowTicket, &Actions::showTicketChanged},
    {RootView::Sheet::account, &Actions::showAccount, &Actions::setShowAccount, &Actions::showAccountChanged},
    {RootView::Sheet::settings, &Actions::showSettings, &Actions::setShowSettings, &Actions::showSettingsChanged},
    {RootView::Sheet::password, &Actions::showPassword, &Actions::setShowPassword, &Actions::showPasswordChanged},
    {RootView::Sheet::files, &Actions::showFiles, &Actions::setShowFiles, &Actions::showFilesChanged},
};

const FlagBinding& binding(RootView::Sheet sheet)
{
    for (const FlagBinding& b : kFlagSheets) {
        if (b.sheet == sheet)
            return b;
    }
    Q_UNREACHABLE();
}

} // namespace

RootView::RootView(TerminalModel& model, BotsStore& bots, Actions& actions, chart::ChartViewModel& chart,
                   Defaults& defaults, SystemColorScheme& scheme, QWidget* parent)
    : QWidget(parent), m_model(model), m_bots(bots), m_actions(actions), m_chart(chart), m_defaults(defaults),
      m_scheme(scheme), m_toasts(new VLDesign::ToastCenter(nullptr, this)),
      m_toastLayer(new VLDesign::VLToastLayer(m_toasts, this)), m_settingsNotice(new SettingsNotice(this))
{
    setObjectName(QStringLiteral("RootView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_dark = effectiveDarkness(m_actions.appearance(), m_scheme.isDark());
    VLDesign::Env::palette.set(this, palette());
    showFace();

    connect(&model, &TerminalModel::phaseChanged, this, [this] {
        closeEndedSessionSheets();
        showFace();
    });
    connect(&model, &TerminalModel::sessionChanged, this, [this] {
        closeEndedSessionSheets();
        updateTitle();
    });
    connect(&model, &TerminalModel::activeSymbolChanged, this, [this] { updateTitle(); });
    connect(&actions, &Actions::appearanceChanged, this, [this] { updateDarkness(); });
    connect(&scheme, &SystemColorScheme::darkChanged, this, [this] { updateDarkness(); });
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString& name) {
        if (name == openPasswordNotification)
            m_actions.setShowPassword(true);
    });
    for (const FlagBinding& b : kFlagSheets) {
        const Sheet sheet = b.sheet;
        connect(&actions, b.changed, this, [this, sheet] { syncFlagSheet(sheet); });
    }
    connect(&actions, &Actions::noticeChanged, this, [this] {
        if (const std::optional<QString>& notice = m_actions.notice())
            m_toasts->show(*notice, VLDesign::VLToast::Tone::info);
    });
    // A trading request whose reply was lost, shown on the account: told
    // wherever the trader is, the sheet that sent it closed or not; and the
    // requests still in doubt as a session ends, and what the account shows
    // of them at the next sign-in.
    connect(&model.tradeWatch(), &TradeWatch::told, this, [this](const QString& text) { tell(text); });
    // The bots that may still run as a session ends, or as the next one lists them.
    connect(&bots, &BotsStore::told, this, [this](const QString& text) { tell(text); });
    // Faces and sheets come and go above the layer; a toast shows over them all.
    connect(m_toasts, &VLDesign::ToastCenter::currentChanged, m_toastLayer, &QWidget::raise);
    // What the settings store had to say before the window existed is told now.
    connect(&defaults, &Defaults::noticePosted, this, [this] { tellSettingsNotices(); });
    tellSettingsNotices();
}

void RootView::tell(const QString& text)
{
    // Lines told together (a session ending with an order and a bot in
    // doubt) join the toast still showing rather than replace it unread.
    const std::optional<VLDesign::VLToast>& showing = m_toasts->current();
    const QString shown = showing && showing->text == m_told ? m_told + u' ' + text : text;
    m_told = shown;
    // Cleared first, so the same words are told again.
    m_actions.setNotice(std::nullopt);
    m_actions.setNotice(shown);
}

void RootView::tellSettingsNotices()
{
    // They name files and say where settings went: kept until read, never a passing toast.
    for (const QString& notice : m_defaults.takeNotices())
        m_settingsNotice->tell(notice);
}

RootView::~RootView()
{
    // The sheets' close handlers must not write to the flags while the view goes.
    for (SheetSlot& slot : m_sheets) {
        if (slot.card)
            slot.card->disconnect(this);
    }
}

const VLDesign::Palette& RootView::palette() const { return m_dark ? TerminalTheme::dark() : TerminalTheme::light(); }

QString RootView::title() const { return terminal::windowTitle(m_model.session(), m_model.activeSymbol()); }

QWidget* RootView::sheet(Sheet sheet) const { return m_sheets[size_t(sheet)].card; }

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_actions.apply();
    updateDarkness();
    for (const FlagBinding& b : kFlagSheets)
        syncFlagSheet(b.sheet);
}

void RootView::showFace()
{
    const TerminalModel::Phase phase = m_model.phase();
    if (m_face && phase == m_facePhase)
        return;
    QWidget* face = nullptr;
    switch (phase) {
    case TerminalModel::Phase::signedOut:
        face = new SignInView(m_model, [](QWidget* content) {
            return new WindowChrome(kBarHeight, QStringLiteral("Velmo"), content);
        });
        break;
    case TerminalModel::Phase::connecting:
        face = new ConnectingFace(m_model);
        break;
    case TerminalModel::Phase::live:
        face = new TerminalLayout(
            {m_model, m_bots, m_actions, m_chart, m_defaults,
             [this](const Position& p) { setModifying(p); }, [this](const PendingOrder& o) { setModifyingOrder(o); }},
            title(), m_dark);
        break;
    }
    if (m_face) {
        layout()->removeWidget(m_face);
        m_face->hide();
        m_face->deleteLater();
    }
    m_face = face;
    m_facePhase = phase;
    layout()->addWidget(face);
    // The sheets stay above whichever face shows.
    face->lower();
}

void RootView::updateDarkness()
{
    const bool dark = effectiveDarkness(m_actions.appearance(), m_scheme.isDark());
    if (velmo::detail::changeTo(m_dark, dark)) {
        VLDesign::Env::palette.set(this, palette());
        if (auto* layout = qobject_cast<TerminalLayout*>(m_face))
            layout->setDark(dark);
        Q_EMIT darkChanged(dark);
    }
}

void RootView::updateTitle()
{
    if (auto* layout = qobject_cast<TerminalLayout*>(m_face))
        layout->setTitle(title());
}

QWidget* RootView::makeSheet(Sheet sheet)
{
    switch (sheet) {
    case Sheet::ticket:
        return closingOnRequest(new OrderTicket(m_model, m_model.activeSymbol(), std::nullopt));
    case Sheet::account:
        return new AccountSheet(m_model);
    case Sheet::settings:
        return new SettingsSheet(m_model, m_defaults);
    case Sheet::password:
        return new PasswordSheet(m_model);
    case Sheet::files:
        return new FilesSheet(m_model, m_bots, [this] { m_actions.setShowFiles(false); });
    case Sheet::modify:
        return m_modifying ? closingOnRequest(new ModifySheet(m_model, *m_modifying)) : nullptr;
    case Sheet::modifyOrder:
        return m_modifyingOrder ? closingOnRequest(new ModifyOrderSheet(m_model, *m_modifyingOrder)) : nullptr;
    }
    return nullptr;
}

void RootView::present(Sheet sheet, QWidget* card, std::function<void()> onClosed)
{
    SheetSlot& slot = m_sheets[size_t(sheet)];
    slot.card = card;
    slot.session = m_model.sessionGeneration();
    const std::uint64_t generation = ++slot.generation;
    // However the sheet goes (its own close, a dismissal), its flag or item is
    // reset, unless a newer sheet has taken its place meanwhile.
    connect(card, &QObject::destroyed, this, [this, sheet, generation, onClosed = std::move(onClosed)] {
        if (m_sheets[size_t(sheet)].generation == generation)
            onClosed();
    });
    VLDesign::VLScrim::present(this, card);
}

void RootView::closeEndedSessionSheets()
{
    for (int i = 0; i < sheetCount; ++i) {
        const Sheet sheet = Sheet(i);
        const SheetSlot& slot = m_sheets[size_t(i)];
        // Every sheet acts for the session it was opened in (trades, the
        // account and its deletion, the password, settings, files): it ends
        // with that session (a sign-out, an expiry, another account).
        if (!slot.card || slot.session == m_model.sessionGeneration())
            continue;
        if (sheet == Sheet::modify)
            setModifying(std::nullopt);
        else if (sheet == Sheet::modifyOrder)
            setModifyingOrder(std::nullopt);
        else
            (m_actions.*binding(sheet).setShown)(false);
    }
}

void RootView::syncFlagSheet(Sheet sheet)
{
    if (!m_shownOnce)
        return;
    const FlagBinding& b = binding(sheet);
    SheetSlot& slot = m_sheets[size_t(sheet)];
    const bool wanted = (m_actions.*b.isShown)();
    if (wanted && !slot.card) {
        present(sheet, makeSheet(sheet), [this, set = b.setShown] { (m_actions.*set)(false); });
    } else if (!wanted && slot.card) {
        QWidget* card = slot.card;
        slot.card = nullptr;
        VLDesign::VLScrim::dismiss(card);
    }
}

void RootView::setModifying(std::optional<Position> position)
{
    const std::int64_t id = position ? position->id : 0;
    m_modifying = std::move(position);
    syncItemSheet(Sheet::modify, m_modifying.has_value(), id);
}

void RootView::setModifyingOrder(std::optional<PendingOrder> order)
{
    const std::int64_t id = order ? order->id : 0;
    m_modifyingOrder = std::move(order);
    syncItemSheet(Sheet::modifyOrder, m_modifyingOrder.has_value(), id);
}

void RootView::syncItemSheet(Sheet sheet, bool wanted, std::int64_t itemId)
{
    SheetSlot& slot = m_sheets[size_t(sheet)];
    // A sheet is keyed by its item: another item replaces it.
    if (slot.card && (!wanted || slot.itemId != itemId)) {
        QWidget* card = slot.card;
        slot.card = nullptr;
        VLDesign::VLScrim::dismiss(card);
    }
    if (!wanted || slot.card)
        return;
    slot.itemId = itemId;
    present(sheet, makeSheet(sheet), [this, sheet] {
        if (sheet == Sheet::modify)
            m_modifying.reset();
        else
            m_modifyingOrder.reset();
    });
}

} // namespace velmo::terminal
