/*
 * Builds the modal Account sheet from a content column of rows and a footer of buttons, and keeps
 * the rows up to date from the model's session, account and snapshot signals. The widgets are
 * created once and only their values change after that. The footer, however, is torn down and
 * rebuilt whenever the deletion state changes. The client settings are fetched once, on first
 * show, by a coroutine. The sheet holds a session generation, and a change to it drops the
 * settings and any armed deletion. The two coroutines check both the sheet's QPointer and the
 * session scope after awaiting, because either may have gone by then.
 */
#include "accounts/AccountSheet.h"

#include "accounts/AccountText.h"
#include "accounts/SheetParts.h"
#include "core/APIError.h"
#include "core/AwaitScope.h"
#include "core/Envelope.h"
#include "core/NotificationCenter.h"
#include "core/TerminalModel.h"
#include "design/VLButton.h"
#include "design/VLScrim.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmo {

namespace {

// Widgets are hidden at once and deleted later, so old buttons vanish before the event loop
// reaches their deletion; each layout item is freed here.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The done callback runs whenever the sheet still exists, with nullopt after a failure, so the
// caller can always treat the load as finished.
QCoro::Task<void> loadSettings(QPointer<AccountSheet> self, QPointer<TerminalModel> model,
                               std::function<void(std::optional<ClientSettings>)> done)
{
    AwaitScope scope;
    scope.session(model);
    std::optional<ClientSettings> settings;
    try {
        settings = co_await model->api().get<ClientSettings>(QStringLiteral("/client/settings"), {}, true);
    } catch (...) {
        // No message: deletion is simply not offered.
    }
    // Another session's settings would offer to delete the account now signed in.
    if (!scope.current())
        settings.reset();
    if (self)
        done(std::move(settings));
}

// Belongs to no view: closing the sheet does not stop it, and a success still
// signs out, unless that session has already ended: the next one stays.
QCoro::Task<void> deleteAccount(QPointer<AccountSheet> self, QPointer<TerminalModel> model,
                                std::function<void(QString)> failed, std::function<void()> dismiss)
{
    AwaitScope scope;
    scope.session(model);
    try {
        co_await model->api().del<VoidPayload>(QStringLiteral("/client/account"));
    } catch (...) {
        // An ended session's refusal is nothing to show over the next one.
        if (self && scope.current())
            failed(localizedDescription(std::current_exception()));
        co_return;
    }
    if (scope.current())
        model->signOut();
    if (self)
        dismiss();
}

} // namespace

// The delegating constructor creates the content and footer widgets, so they exist before VLModal
// receives them.
AccountSheet::AccountSheet(TerminalModel& model, QWidget* parent) : AccountSheet(model, new QWidget, new QWidget, parent)
{
}

AccountSheet::AccountSheet(TerminalModel& model, QWidget* content, QWidget* footer, QWidget* parent)
    : VLModal(QStringLiteral("Account"), sheetWidth, [this] { close(); }, {content}, {footer}, parent), m_model(model),
      m_session(model.sessionGeneration()), m_content(content), m_footer(footer)
{
    setObjectName(QStringLiteral("AccountSheet"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The footer stretches across the sheet: the delete button stands at the left.
    footer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With sheetWidth 420, the footer is 384 wide.
    footer->setFixedWidth(sheetWidth - 36);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    buildContent();
    rebuildFooter();
    // A new session generation first disarms deletion and drops the settings, then the rows are
    // refreshed from the new session.
    connect(&model, &TerminalModel::sessionChanged, this, [this] {
        if (m_model.sessionGeneration() != m_session)
            endSession();
        refreshContent();
    });
    connect(&model, &TerminalModel::accountChanged, this, [this] { refreshContent(); });
    connect(&model, &TerminalModel::snapshotChanged, this, [this] { refreshContent(); });
}

void AccountSheet::showEvent(QShowEvent* event)
{
    VLModal::showEvent(event);
    // The fetch starts only on the first show; later shows reuse whatever result came back.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    loadSettings(this, &m_model, [this](std::optional<ClientSettings> settings) {
        m_settings = std::move(settings);
        rebuildFooter();
        Q_EMIT settingsLoaded();
    });
}

QList<QPair<QString, QString>> AccountSheet::rows() const
{
    QList<QPair<QString, QString>> rows;
    // Only direct SheetRow children count, and isHidden follows the explicit hide, so the session
    // rows drop out while there is no session even before the sheet is shown.
    for (const SheetRow* row : m_content->findChildren<SheetRow*>(Qt::FindDirectChildrenOnly)) {
        if (!row->isHidden())
            rows.append({row->label(), row->value()});
    }
    return rows;
}

void AccountSheet::buildContent()
{
    // Built once; the figures change in place, so a poll does not relayout the sheet.
    QLayout* column = m_content->layout();
    m_header = new AccountHeaderCard(QString(), QString(), false, m_content);
    column->addWidget(m_header);
    // Both label lists must keep the order and count of the value arrays in refreshContent, which
    // are indexed in step with them.
    for (const char* label : {"Login", "Name", "Currency", "Leverage", "Broker", "Server", "Type"}) {
        m_sessionRows.append(new SheetRow(QString::fromLatin1(label), QString(), m_content));
        column->addWidget(m_sessionRows.back());
    }
    column->addWidget(new SheetDivider(m_content));
    for (const char* label : {"Balance", "Equity", "Margin", "Free Margin", "Margin Level"}) {
        m_moneyRows.append(new SheetRow(QString::fromLatin1(label), QString(), m_content));
        column->addWidget(m_moneyRows.back());
    }
    m_warning = new MessageLine(warningText, &VLDesign::Palette::sell, m_content);
    m_problemLine = new MessageLine(QString(), &VLDesign::Palette::sell, m_content);
    column->addWidget(m_warning);
    column->addWidget(m_problemLine);
    refreshContent();
}

void AccountSheet::refreshContent()
{
    const QString currency = m_model.currency();
    const auto& session = m_model.session();
    m_header->setVisible(session.has_value());
    for (SheetRow* row : m_sessionRows)
        row->setVisible(session.has_value());
    if (session) {
        m_header->setAccount(brokerNameShown(*session), session->brokerLogo, session->serverName,
                             isDemoServer(session->serverType));
        // The live account's leverage wins over the value recorded in the session.
        const double leverage = m_model.account() ? m_model.account()->leverage : session->leverage;
        const QString values[] = {session->login,
                                  orDash(session->name),
                                  currency,
                                  leverageText(leverage),
                                  brokerNameShown(*session),
                                  orDash(session->serverName),
                                  accountTypeText(session->serverType)};
        for (qsizetype i = 0; i < m_sessionRows.size(); ++i)
            m_sessionRows[i]->setValue(values[i]);
    }
    const Snapshot& s = m_model.snapshot();
    const QString money[] = {moneyText(s.balance, currency), moneyText(s.equity, currency),
                             moneyText(s.usedMargin, currency), moneyText(s.freeMargin, currency),
                             sheetMarginLevelText(s)};
    for (qsizetype i = 0; i < m_moneyRows.size(); ++i)
        m_moneyRows[i]->setValue(money[i]);
    m_warning->setVisible(m_confirmingDelete);
    m_problemLine->setText(m_problem.value_or(QString()));
    m_problemLine->setVisible(m_problem.has_value());
}

void AccountSheet::rebuildFooter()
{
    QLayout* row = m_footer->layout();
    clearLayout(row);
    m_delete = nullptr;
    // Deletion is offered only once settings have loaded and allow it; after arming, the same
    // button reads as the confirmation.
    if (m_settings && m_settings->canDeleteAccount) {
        m_delete = new VLDesign::VLButton(
            m_confirmingDelete ? QStringLiteral("Yes, delete it") : QStringLiteral("Delete Account"),
            VLDesign::VLIcon::Name::trash, VLDesign::VLTone::danger, false, true, [this] { pressDelete(); }, m_footer);
        row->addWidget(m_delete);
    }
    // The stretch pushes the password and Done buttons to the right, with delete, when present, at
    // the left.
    static_cast<QHBoxLayout*>(row)->addStretch(1);
    m_password = new VLDesign::VLButton(QStringLiteral("Change Password\u2026"), std::nullopt, VLDesign::VLTone::quiet,
                                        false, true, [this] { openPassword(); }, m_footer);
    m_done = new VLDesign::VLButton(QStringLiteral("Done"), std::nullopt, VLDesign::VLTone::primary, false, true,
                                    [this] { close(); }, m_footer);
    row->addWidget(m_password);
    row->addWidget(m_done);
}

// The first press only arms, showing the warning and relabelling the button. The second press
// starts the deletion, and on failure the message shows in the problem line.
void AccountSheet::pressDelete()
{
    if (!m_confirmingDelete) {
        m_confirmingDelete = true;
        refreshContent();
        rebuildFooter();
        return;
    }
    deleteAccount(
        this, &m_model,
        [this](QString text) {
            m_problem = std::move(text);
            refreshContent();
        },
        [this] { close(); });
}

void AccountSheet::endSession()
{
    // The deletion armed, and the settings that offered it, were the ended
    // session's: a press now would delete whichever account comes next.
    m_session = m_model.sessionGeneration();
    // m_loadStarted stays set, so the settings are not fetched again and deletion stays off for
    // the rest of this sheet's life.
    m_confirmingDelete = false;
    m_settings.reset();
    m_problem.reset();
    rebuildFooter();
}

void AccountSheet::openPassword()
{
    // The sheet closes first, then the notification asks for the password sheet.
    close();
    NotificationCenter::post(openPasswordNotification);
}

void AccountSheet::close() { VLDesign::VLScrim::dismiss(this); }

} // namespace velmo
