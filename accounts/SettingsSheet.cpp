/*
 * Builds the "Settings" modal: section labels and switch rows in a content column, a hidden
 * notification problem line, a connection line, and a Done button in the footer. The one-click
 * switch writes straight to Defaults under oneClickKey. The three notification switches go through
 * a ClientPreferences object owned by the sheet. It reports back through notifyChanged, which
 * resets the rows, and updateFailed, which shows the message. Editing any notification switch
 * hides that message again. The connection line repaints on the model's connectedChanged and reads
 * connected() on each paint.
 */
#include "accounts/SettingsSheet.h"

#include "accounts/AccountText.h"
#include "accounts/SheetParts.h"
#include "core/ClientPreferences.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/SectionLabel.h"
#include "design/VLButton.h"
#include "design/VLScrim.h"
#include "design/VLSwitchRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

namespace {

// "Platform" at the left; "Connected" in up or "Reconnecting…" in warning at the right.
class ConnectionLine : public QWidget {
public:
    // Holds the model by reference; the connection ends when the line is destroyed.
    explicit ConnectionLine(TerminalModel& model) : m_model(model)
    {
        setObjectName(QStringLiteral("connection"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(18);
        connect(&model, &TerminalModel::connectedChanged, this, [this] { update(); });
    }
    QString stateText() const
    {
        // The text is read from connected() each time, so it matches what the next paint shows.
        return m_model.connected() ? QStringLiteral("Connected") : QStringLiteral("Reconnecting\u2026");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.setFont(VLDesign::Font::system(11.5));
        p.setPen(palette.muted());
        // Both texts are drawn into the whole rect; alignment alone places one at the left and the
        // other at the right.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Platform"));
        p.setFont(VLDesign::Font::system(11.5, QFont::DemiBold));
        // The colour and the text come from the same connected() check.
        p.setPen(m_model.connected() ? palette.up() : palette.warning());
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, stateText());
    }

private:
    TerminalModel& m_model;
};

} // namespace

// The content and footer are made here so the private constructor can give them to VLModal before
// filling them.
SettingsSheet::SettingsSheet(TerminalModel& model, Defaults& defaults, QWidget* parent)
    : SettingsSheet(model, defaults, new QWidget, new QWidget, parent)
{
}

SettingsSheet::SettingsSheet(TerminalModel& model, Defaults& defaults, QWidget* content, QWidget* footer,
                             QWidget* parent)
    : VLModal(QStringLiteral("Settings"), sheetWidth, [this] { close(); }, {content}, {footer}, parent), m_model(model),
      m_defaults(defaults), m_prefs(new ClientPreferences(model, defaults, this))
{
    setObjectName(QStringLiteral("SettingsSheet"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Each call appends at the end of the column, so the order of calls is the order on screen.
    const auto section = [&](const QString& title) { column->addWidget(new VLDesign::SectionLabel(title, content)); };
    // write is called on each isOnEdited from the row; the row is returned so the sheet can keep
    // it.
    const auto switchRow = [&](const QString& title, std::optional<QString> detail, bool on,
                               std::function<void(bool)> write) {
        auto* row = new VLDesign::VLSwitchRow(title, detail, on, content);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(row, &VLDesign::VLSwitchRow::isOnEdited, this, std::move(write));
        column->addWidget(row);
        return row;
    };

    section(QStringLiteral("Trading"));
    // Starts from the stored value; a missing key reads as off.
    m_oneClick = switchRow(QStringLiteral("One-click trading"),
                           QStringLiteral("Buy and Sell place the order straight away, with no confirm step."),
                           defaults.boolValue(oneClickKey).value_or(false),
                           [this](bool on) { m_defaults.setBool(oneClickKey, on); });
    section(QStringLiteral("Notifications"));
    m_sltp = switchRow(QStringLiteral("Stop loss and take profit"), std::nullopt, m_prefs->notifyStopLossTakeProfit(),
                       [this](bool on) { m_prefs->setNotifyStopLossTakeProfit(on); });
    m_fills = switchRow(QStringLiteral("Order fills"), std::nullopt, m_prefs->notifyFills(),
                        [this](bool on) { m_prefs->setNotifyFills(on); });
    m_openClose = switchRow(QStringLiteral("Positions opened and closed"), std::nullopt, m_prefs->notifyOpenClose(),
                            [this](bool on) { m_prefs->setNotifyOpenClose(on); });
    m_notifyProblem = new MessageLine(QString(), &VLDesign::Palette::sell, content);
    m_notifyProblem->hide();
    column->addWidget(m_notifyProblem);
    // A refused update puts its switch back; the next change clears the message.
    connect(m_prefs, &ClientPreferences::notifyChanged, this, [this] {
        // All three rows are reset from the preferences, so a refused change shows the value that
        // was kept.
        m_sltp->setIsOn(m_prefs->notifyStopLossTakeProfit());
        m_fills->setIsOn(m_prefs->notifyFills());
        m_openClose->setIsOn(m_prefs->notifyOpenClose());
    });
    // Each notification switch hides the message on its next edit.
    for (VLDesign::VLSwitchRow* row : {m_sltp, m_fills, m_openClose})
        connect(row, &VLDesign::VLSwitchRow::isOnEdited, m_notifyProblem, &QWidget::hide);
    // The platform's message stays visible until the next notification edit.
    connect(m_prefs, &ClientPreferences::updateFailed, this, [this](const QString& message) {
        m_notifyProblem->setText(message);
        m_notifyProblem->show();
    });
    section(QStringLiteral("Connection"));
    // Made without a parent; addWidget places it under content.
    m_connection = new ConnectionLine(model);
    column->addWidget(m_connection);

    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new VLDesign::VLButton(QStringLiteral("Done"), std::nullopt, VLDesign::VLTone::primary, false, true,
                                          [this] { close(); }, footer));
}

std::optional<QString> SettingsSheet::notifyProblem() const
{
    // A hidden line counts as no problem, even though its old text is kept.
    return m_notifyProblem->isHidden() ? std::nullopt : std::optional(m_notifyProblem->text());
}

// The cast holds because the constructor always stores a ConnectionLine here.
QString SettingsSheet::connectionText() const { return static_cast<ConnectionLine*>(m_connection)->stateText(); }

// Closing goes through the scrim; nothing set here is undone.
void SettingsSheet::close() { VLDesign::VLScrim::dismiss(this); }

} // namespace velmo
