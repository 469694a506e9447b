/*
 * Turns bot records into the texts, levels and colours the bot views show, with no widget state.
 * Each function stands alone. Together they map the platform's raw words to the design's enums,
 * format times, money and counts through the terminal's shared formatters, and read an input's
 * loosely typed value either as text or as a switch position.
 */
#include "bots/ui/BotViewText.h"

#include "core/FlexibleDate.h"
#include "core/Fmt.h"
#include "design/CFormat.h"
#include "design/Palette.h"

#include <QDateTime>

namespace velmo::BotViewText {

DotState dotState(bool running, const QString& state)
{
    // Running wins over any state word, so a running bot whose state reads "error" still shows the
    // running dot.
    if (running)
        return DotState::running;
    if (state == QLatin1String("paused"))
        return DotState::paused;
    if (state == QLatin1String("error"))
        return DotState::error;
    return DotState::stopped;
}

JournalLevel journalLevel(const QString& level)
{
    if (level == QLatin1String("trade"))
        return JournalLevel::trade;
    if (level == QLatin1String("ai"))
        return JournalLevel::ai;
    if (level == QLatin1String("warn"))
        return JournalLevel::warn;
    if (level == QLatin1String("error"))
        return JournalLevel::error;
    return JournalLevel::info;
}

std::vector<BotJournalLine> visibleLines(const std::vector<BotJournalLine>& journal, const QString& level)
{
    // An empty level means no filter, and the whole journal is returned as a copy.
    if (level.isEmpty())
        return journal;
    std::vector<BotJournalLine> kept;
    for (const BotJournalLine& line : journal) {
        // This is an exact match, so a line with an unknown level word shows as info through
        // journalLevel but is kept only under the empty filter, not under "info".
        if (line.level == level)
            kept.push_back(line);
    }
    return kept;
}

QString stamp(const QString& at)
{
    // The platform's internet date-time form, with or without a fraction of
    // the second, read as every other date of the terminal is.
    const QByteArray text = at.toUtf8();
    const std::string_view view(text.constData(), std::size_t(text.size()));
    // The parser is tried with its flag set, then with it cleared; the first success is formatted,
    // and a text both attempts reject gives the empty stamp.
    std::optional<double> instant = FlexibleDate::parseInternetDateTime(view, true);
    if (!instant)
        instant = FlexibleDate::parseInternetDateTime(view, false);
    if (!instant)
        return {};
    return Fmt::time().string(*instant);
}

QString journalMessage(const BotJournalLine& line)
{
    if (!line.line)
        return line.message;
    return line.message + QStringLiteral("  \u00B7  line ") + QString::number(*line.line);
}

QString moneyText(double amount, const QString& currency)
{
    // Only a positive amount gets a "+"; zero and negative amounts show as the grouped formatter
    // writes them.
    return (amount > 0 ? QStringLiteral("+") : QString()) + Fmt::grouped(amount) + QLatin1Char(' ') + currency;
}

std::optional<QColor> moneyTone(double amount, const VLDesign::Palette& palette)
{
    if (amount > 0)
        return palette.up();
    if (amount < 0)
        return palette.down();
    return std::nullopt;
}

QString winRateText(std::optional<double> winRate)
{
    if (!winRate)
        return QStringLiteral("-");
    // The rate is already a percentage: 62.5 gives "62.5%", not 0.625.
    return VLDesign::cFormat("%.1f%%", *winRate);
}

QString tradeCount(std::int64_t trades)
{
    // Only exactly 1 is singular, so -1 gives "-1 trades".
    return QString::number(trades) + (trades == 1 ? QStringLiteral(" trade") : QStringLiteral(" trades"));
}

QString detailCaption(const QString& botName, const QString& symbol, const QString& timeframe, std::int64_t magic)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    return botName + dot + symbol + dot + timeframe + QStringLiteral(" \u00B7 magic ") + QString::number(magic);
}

// Lower-casing makes "BUY" and "Buy" buys; surrounding spaces are not trimmed, so " buy" is not
// one.
bool isBuy(const QString& side) { return side.toLower() == QLatin1String("buy"); }

QString valueText(const BotInput& input)
{
    if (!input.value)
        return {};
    switch (input.value->kind()) {
    case BotValue::Kind::number:
        return Fmt::shortest(std::get<double>(input.value->value));
    case BotValue::Kind::text:
        return std::get<QString>(input.value->value);
    case BotValue::Kind::flag:
        return std::get<bool>(input.value->value) ? QStringLiteral("true") : QStringLiteral("false");
    case BotValue::Kind::none:
        break;
    }
    return {};
}

bool valueFlag(const BotInput& input)
{
    if (!input.value)
        return false;
    switch (input.value->kind()) {
    case BotValue::Kind::number:
        return std::get<double>(input.value->value) != 0;
    case BotValue::Kind::text:
        // Only the exact lower-case text counts; "True" or "1" as text read as off.
        return std::get<QString>(input.value->value) == QLatin1String("true");
    case BotValue::Kind::flag:
        return std::get<bool>(input.value->value);
    case BotValue::Kind::none:
        break;
    }
    return false;
}

bool signatureWarns(const QString& signature) { return signature == QLatin1String("unsigned"); }

QString signatureTitle(const QString& signature)
{
    if (signatureWarns(signature))
        return QStringLiteral("Unsigned bundle");
    QString title = signature.toLower();
    bool wordStart = true;
    // Any whitespace starts a new word, so "self-signed" becomes "Self-signed" and "VERIFIED
    // publisher" becomes "Verified Publisher".
    for (QChar& c : title) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return title;
}

} // namespace velmo::BotViewText
