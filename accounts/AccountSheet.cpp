#include "accounts/AccountSheet.h"

#include "accounts/AccountText.h"
#include "accounts/SheetParts.h"
#include "core/APIError.h"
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

QCoro::Task<void> loadSettings(QPointer<AccountSheet> self, QPointer<TerminalModel> model,
                               std::function<void(std::optional<ClientSettings>)> done)
{
    std::optional<ClientSettings> settings;
    try {
        settings = co_await model->api().get<ClientSettings>(QStringLiteral("/client/settings"), {}, true);
    } catch (...) {
        // No message: deletion is simply not offered.
    }
    if (self)
        done(std::move(settings));
}

// Belongs to no view: closing the sheet does not stop it, and a success still signs out.
QCoro::Task<void> deleteAccount(QPointer<AccountSheet> self, QPointer<TerminalModel> model,
                                std::function<void(QString)> failed, std::function<void()> dismiss)
{
    try {
        co_await model->api().del<VoidPayload>(QStringLiteral("/client/account"));
    } catch (...) {
        if (self)
            failed(localizedDescription(std::current_exception()));
        co_return;
    }
    if (model)
        model->signOut();
    if (self)
        dismiss();
}

} // namespace

AccountSheet::AccountSheet(TerminalModel& model, QWidget* parent) : AccountSheet(model, new QWidget, new QWidget, parent)
{
}

AccountSheet::AccountSheet(TerminalModel& model, QWidget* content, QWidget* footer, QWidget* parent)
    : VLModal(QStringLiteral("Account"), sheetWidth, [this] { close(); }, {content}, {footer}, parent), m_model(model),
      m_content(content), m_footer(footer)
{
    setObjectName(QStringLiteral("AccountSheet"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The footer stretches across the sheet: the delete button stands at the left.
    footer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    footer->setFixedWidth(sheetWidth - 36);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    rebuildContent();
    rebuildFooter();
    connect(&model, &TerminalModel::sessionChanged, this, [this] { rebuildContent(); });
    connect(&model, &TerminalModel::accountChanged, this, [this] { rebuildContent(); });
    connect(&model, &TerminalModel::snapshotChanged, this, [this] { rebuildContent(); });
}

void AccountSheet::showEvent(QShowEvent* event)
{
    VLModal::showEvent(event);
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
    for (const SheetRow* row : m_content->findChildren<SheetRow*>(Qt::FindDirectChildrenOnly)) {
        if (!row->isHidden())
            rows.append({row->label(), row->value()});
    }
    return rows;
}

void AccountSheet::rebuildContent()
{
    QLayout* column = m_content->layout();
    clearLayout(column);
    const QString currency = m_model.currency();
    if (const auto& session = m_model.session()) {
        column->addWidget(new AccountHeaderCard(brokerNameShown(*session), session->serverName,
                                                isDemoServer(session->serverType), m_content));
        const double leverage = m_model.account() ? m_model.account()->leverage : session->leverage;
        const QPair<QString, QString> facts[] = {
            {QStringLiteral("Login"), session->login},
            {QStringLiteral("Name"), orDash(session->name)},
            {QStringLiteral("Currency"), currency},
            {QStringLiteral("Leverage"), leverageText(leverage)},
            {QStringLiteral("Broker"), brokerNameShown(*session)},
            {QStringLiteral("Server"), orDash(session->serverName)},
            {QStringLiteral("Type"), accountTypeText(session->serverType)},
        };
        for (const auto& [label, value] : facts)
            column->addWidget(new SheetRow(label, value, m_content));
    }
    column->addWidget(new SheetDivider(m_content));
    const Snapshot& s = m_model.snapshot();
    const QPair<QString, QString> money[] = {
        {QStringLiteral("Balance"), moneyText(s.balance, currency)},
        {QStringLiteral("Equity"), moneyText(s.equity, currency)},
        {QStringLiteral("Margin"), moneyText(s.usedMargin, currency)},
        {QStringLiteral("Free Margin"), moneyText(s.freeMargin, currency)},
        {QStringLiteral("Margin Level"), sheetMarginLevelText(s)},
    };
    for (const auto& [label, value] : money)
        column->addWidget(new SheetRow(label, value, m_content));
    if (m_confirmingDelete)
        column->addWidget(new MessageLine(warningText, &VLDesign::Palette::sell, m_content));
    if (m_problem)
        column->addWidget(new MessageLine(*m_problem, &VLDesign::Palette::sell, m_content));
}

void AccountSheet::rebuildFooter()
{
    QLayout* row = m_footer->layout();
    clearLayout(row);
    m_delete = nullptr;
    if (m_settings && m_settings->canDeleteAccount) {
        m_delete = new VLDesign::VLButton(
            m_confirmingDelete ? QStringLiteral("Yes, delete it") : QStringLiteral("Delete Account"),
            VLDesign::VLIcon::Name::trash, VLDesign::VLTone::danger, false, true, [this] { pressDelete(); }, m_footer);
        row->addWidget(m_delete);
    }
    static_cast<QHBoxLayout*>(row)->addStretch(1);
    m_password = new VLDesign::VLButton(QStringLiteral("Change Password\u2026"), std::nullopt, VLDesign::VLTone::quiet,
                                        false, true, [this] { openPassword(); }, m_footer);
    m_done = new VLDesign::VLButton(QStringLiteral("Done"), std::nullopt, VLDesign::VLTone::primary, false, true,
                                    [this] { close(); }, m_footer);
    row->addWidget(m_password);
    row->addWidget(m_done);
}

void AccountSheet::pressDelete()
{
    if (!m_confirmingDelete) {
        m_confirmingDelete = true;
        rebuildContent();
        rebuildFooter();
        return;
    }
    deleteAccount(
        this, &m_model,
        [this](QString text) {
            m_problem = std::move(text);
            rebuildContent();
        },
        [this] { close(); });
}

void AccountSheet::openPassword()
{
    close();
    NotificationCenter::post(openPasswordNotification);
}

void AccountSheet::close() { VLDesign::VLScrim::dismiss(this); }

} // namespace velmo
