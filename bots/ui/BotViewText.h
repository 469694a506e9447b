#pragma once
// What the bot views show, as pure functions of the records: status dots,
// journal filtering and times, money and count texts, input value readings
// and the permission card's title. The widgets only lay these out.
#include "core/BotRecords.h"

#include "design/VLJournalLine.h"
#include "design/VLStatusDot.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace VLDesign {
class Palette;
}

namespace velmo::BotViewText {

using DotState = VLDesign::VLStatusDot::State;
using JournalLevel = VLDesign::VLJournalLine::Level;

// The detail's dot: running wins; then "paused" and "error" (exact words); else stopped.
DotState dotState(bool running, const QString& state);
// "trade", "ai", "warn", "error" (exact words) map to their level; anything else is info.
JournalLevel journalLevel(const QString& level);
// The journal as held when `level` is empty, else only the lines of exactly that level.
std::vector<BotJournalLine> visibleLines(const std::vector<BotJournalLine>& journal, const QString& level);
// "HH:mm" local time of an internet date-time ("2024-05-01T10:00:00Z", or with an
// offset); empty for anything else, fractional seconds and bare dates included.
QString stamp(const QString& at);
// The message, with "  ·  line N" when the line carries a number.
QString journalMessage(const BotJournalLine& line);

// "+1,234.50 USD", "-3.00 USD", "0.00 USD".
QString moneyText(double amount, const QString& currency);
// up above 0, down below 0, none at 0.
std::optional<QColor> moneyTone(double amount, const VLDesign::Palette& palette);
// "62.5%"; "-" when absent.
QString winRateText(std::optional<double> winRate);
// "1 trade", "0 trades", "7 trades".
QString tradeCount(std::int64_t trades);
// "botName · symbol · timeframe · magic 4201".
QString detailCaption(const QString& botName, const QString& symbol, const QString& timeframe, std::int64_t magic);

// A removal plan's position side: only exactly "buy" (compared lower-cased) is a buy.
bool isBuy(const QString& side);

// An input value as text: numbers trimmed ("14", "0.25"), texts as they are,
// flags "true"/"false", none and no value empty.
QString valueText(const BotInput& input);
// An input value as a switch position: a number other than 0, the exact text
// "true", or a set flag.
bool valueFlag(const BotInput& input);

// The permission card's title: "Unsigned bundle" for exactly "unsigned", else
// the word with each word's first letter upper-cased and the rest lower-cased.
QString signatureTitle(const QString& signature);
bool signatureWarns(const QString& signature);

} // namespace velmo::BotViewText
