/*
 * Builds the one control that edits a bot input and works out what it shows. controlFor picks the
 * control kind from the type word, and the static helpers (shown text and flag, choices,
 * placeholder and hint texts) feed the constructor. The constructor builds one of a switch row, a
 * field or a select and connects its edit signal so that edits are written into the host's
 * BotInputEdits under the input's name. The host reads that shared object later; this widget only
 * writes to it. setFallbackSymbol moves an untouched symbol picker, and buildCheckLine adds a pass
 * or fail line under a secret in the instance view.
 */
#include "bots/ui/BotInputField.h"

#include "bots/ui/BotViewText.h"
#include "bots/ui/detail/ToneLabel.h"

#include "design/Fonts.h"
#include "design/VLField.h"
#include "design/VLSelect.h"
#include "design/VLSwitchRow.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmo {

using namespace VLDesign;

// The comparisons are exact and case-sensitive, so "Bool" or "SELECT" falls through to a plain
// text field.
BotInputField::Control BotInputField::controlFor(const QString& type)
{
    if (type == QLatin1String("bool"))
        return Control::switchRow;
    if (type == QLatin1String("secret"))
        return Control::secret;
    for (const char* word : {"select", "timeframe", "source", "model"}) {
        if (type == QLatin1String(word))
            return Control::choice;
    }
    if (type == QLatin1String("symbol"))
        return Control::symbol;
    return Control::text;
}

// An edit wins even when it is the empty text, because the lookup tests for the key and not its
// content. A field the trader cleared stays cleared instead of showing the input's value again.
QString BotInputField::shownText(const BotInput& input, const BotInputEdits& edits, const QString& fallbackSymbol)
{
    const auto edit = edits.values.constFind(input.name);
    if (edit != edits.values.constEnd())
        return *edit;
    switch (controlFor(input.type)) {
    case Control::secret:
        return {}; // a stored secret is never shown
    case Control::symbol:
        // A symbol input with no value of its own shows the fallback. In the configure sheet that
        // is the Instrument picker's symbol, passed at construction and again through
        // setFallbackSymbol.
        return input.value ? BotViewText::valueText(input) : fallbackSymbol;
    default:
        return BotViewText::valueText(input);
    }
}

// Same rule for switches: a present flag key wins, else the input's value read as a flag (a
// non-zero number, the text "true" or a set flag).
bool BotInputField::shownFlag(const BotInput& input, const BotInputEdits& edits)
{
    const auto edit = edits.flags.constFind(input.name);
    return edit != edits.flags.constEnd() ? *edit : BotViewText::valueFlag(input);
}

// A symbol input lists the account's symbols, each as both value and label, and ignores any
// declared options. Other inputs use their declared options, and an input without options gets an
// empty list.
Options BotInputField::choices(const BotInput& input, const std::vector<QString>& symbols)
{
    Options options;
    if (controlFor(input.type) == Control::symbol) {
        for (const QString& sym : symbols)
            options.append({sym, sym});
    } else if (input.options) {
        for (const BotOption& option : *input.options)
            options.append({option.value, option.label});
    }
    return options;
}

// hasValue marks a secret the platform already holds. The dots show that something is stored
// without showing it, since shownText returns no stored secret.
QString BotInputField::secretPlaceholder(const BotInput& input)
{
    return input.hasValue ? QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022")
                          : QStringLiteral("Paste the key");
}

// In the instance view the fixed write-only text wins even over the input's own hint; only the
// configure sheet shows the input's hint.
QString BotInputField::secretHint(const BotInput& input, BotInputHost host)
{
    if (host == BotInputHost::instance)
        return QStringLiteral("Write-only. Saving a new value replaces it; it is never shown again.");
    if (!input.hint.isEmpty())
        return input.hint;
    return QStringLiteral("Encrypted. It never leaves the runtime and is never shown again.");
}

// The configure sheet gets no numeric look for any type.
bool BotInputField::isNumeric(const QString& type, BotInputHost host)
{
    if (host == BotInputHost::configure)
        return false;
    for (const char* word : {"int", "num", "lots", "price"}) {
        if (type == QLatin1String(word))
            return true;
    }
    return false;
}

// Example: hint "Size per trade" with bounds "0.01 to 2, in steps of 0.01" gives "Size per trade
// Takes 0.01 to 2, in steps of 0.01.". With no hint only the bounds sentence is left, and with no
// bounds the hint alone or nothing.
std::optional<QString> BotInputField::boundedHint(const BotInput& input)
{
    std::optional<QString> bounds = boundsText(input);
    if (bounds)
        bounds = QStringLiteral("Takes ") + *bounds + u'.';
    if (input.hint.isEmpty())
        return bounds;
    return bounds ? input.hint + u' ' + *bounds : input.hint;
}

// An absent testOk means there is no result to report. A failed check uses the platform's error
// text when it has one.
std::optional<QString> BotInputField::checkLine(const BotInput& input)
{
    if (!input.testOk)
        return std::nullopt;
    if (*input.testOk)
        return QStringLiteral("Checked against the service when it was saved.");
    return input.testError.value_or(QStringLiteral("That key did not work when it was saved."));
}

BotInputField::BotInputField(BotInput input, BotInputEdits& edits, BotInputHost host, std::vector<QString> symbols,
                             QString fallbackSymbol, QWidget* parent)
    : QWidget(parent), m_input(std::move(input)), m_edits(edits), m_host(host), m_control(controlFor(m_input.type)),
      m_fallbackSymbol(std::move(fallbackSymbol))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    const QString name = m_input.name;
    // An empty hint becomes no hint, so the switch row gets no hint line.
    const auto hint = [&]() -> std::optional<QString> {
        return m_input.hint.isEmpty() ? std::nullopt : std::optional<QString>(m_input.hint);
    };

    switch (m_control) {
    case Control::switchRow:
        m_switch = new VLSwitchRow(m_input.label, hint(), shownFlag(m_input, m_edits));
        // The switch writes only flags. A key appears only once the trader toggles it, so an
        // untouched switch stays out of the edits and keeps following the input's value.
        connect(m_switch, &VLSwitchRow::isOnEdited, this, [this, name](bool on) { m_edits.flags[name] = on; });
        stack->addWidget(m_switch);
        break;
    case Control::secret:
        // The field starts with the trader's edit only; the placeholder stands in for the stored
        // secret.
        m_field = new VLField(m_input.label, secretPlaceholder(m_input), shownText(m_input, m_edits, {}), false,
                              false, true, secretHint(m_input, m_host));
        stack->addWidget(m_field);
        // Only the instance view gets the check line, added to this same stack below the field.
        if (m_host == BotInputHost::instance)
            buildCheckLine();
        break;
    case Control::choice:
    case Control::symbol:
        // The starting selection is the edit, else the value text, else for a symbol input the
        // fallback.
        m_select = new VLSelect(m_input.label, choices(m_input, symbols),
                                shownText(m_input, m_edits, m_fallbackSymbol));
        connect(m_select, &VLSelect::selectionEdited, this,
                [this, name](const QVariant& value) { m_edits.values[name] = value.toString(); });
        stack->addWidget(m_select);
        break;
    case Control::text:
        // The input's value text serves as the placeholder, so a cleared field still hints at what
        // the input holds.
        m_field = new VLField(m_input.label, BotViewText::valueText(m_input), shownText(m_input, m_edits, {}), false,
                              isNumeric(m_input.type, m_host), false, boundedHint(m_input));
        stack->addWidget(m_field);
        break;
    }
    // Covers both the secret and the text field. The typed text is stored as it stands, the empty
    // text included, for buildTypedInputs to read at save time.
    if (m_field)
        connect(m_field, &VLField::textEdited, this, [this, name](const QString& text) { m_edits.values[name] = text; });
}

// The picker moves only when the input has neither an edit nor a value, because shownText prefers
// both over the fallback.
void BotInputField::setFallbackSymbol(const QString& symbol)
{
    m_fallbackSymbol = symbol;
    // Other controls store the new fallback but show no change.
    if (m_select && m_control == Control::symbol)
        m_select->setSelection(shownText(m_input, m_edits, m_fallbackSymbol));
}

void BotInputField::buildCheckLine()
{
    const std::optional<QString> text = checkLine(m_input);
    if (!text)
        return;
    // checkLine returns text only when testOk is present, so testOk holds a value here.
    const bool ok = *m_input.testOk;
    m_check = new QWidget;
    auto* row = new QHBoxLayout(m_check);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The tone is chosen again on each palette change: up for a key that passed, sell for one that
    // failed.
    const auto role = [ok](const Palette& p) { return ok ? p.up() : p.sell(); };
    auto* icon = new VLWebIcon(ok ? WebIcons::check : WebIcons::warning, 11, 2, QColor());
    botui::followPalette(icon, [icon, role](const Palette& p) { icon->setColor(role(p)); });
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(new botui::ToneLabel(*text, Font::vlCaption(), role, true), 1);
    // layout() is the vertical stack made in the constructor, so the row lands below the secret
    // field.
    layout()->addWidget(m_check);
}

} // namespace velmo
