/*
 * Turns library records and store state into the texts and flags the files sheet shows, as
 * stateless functions with nothing shared between calls. Numbers go through plainInt, so counts,
 * sizes and magic numbers never pick up locale grouping, and plural adds the "s". Tab names
 * round-trip through rawValue and tabFromRaw. The BotShown overloads put a pending, in-doubt or
 * unknown-state cue in front of the instance's own record, and BotShown::of gathers those cues
 * from a BotsStore in one call.
 */
#include "bots/ui/FilesText.h"

#include <QLocale>
#include <QStringList>

#include <array>
#include <charconv>

namespace velmo::FilesText {

namespace {

// std::to_chars writes plain decimal digits with no grouping. The widest int64 with its sign takes
// 20 characters, so the 24-byte buffer always holds it, and result.ptr marks where the digits end.
QString plainInt(std::int64_t value)
{
    std::array<char, 24> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
}

QString plural(std::int64_t n, const char* word)
{
    // Only exactly 1 is singular, so 0 and negative counts get the "s": plural(0, "byte") gives "0
    // bytes".
    return plainInt(n) + QLatin1Char(' ') + QLatin1String(word) + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// Any tab other than indicators maps to "bots".
QString rawValue(FilesTab tab)
{
    return tab == FilesTab::indicators ? QStringLiteral("indicators") : QStringLiteral("bots");
}

// The match is exact and case-sensitive, so "Bots" gives no tab.
std::optional<FilesTab> tabFromRaw(const QString& raw)
{
    if (raw == QLatin1String("indicators"))
        return FilesTab::indicators;
    if (raw == QLatin1String("bots"))
        return FilesTab::bots;
    return std::nullopt;
}

QString tabTitle(FilesTab tab)
{
    return tab == FilesTab::indicators ? QStringLiteral("Indicators") : QStringLiteral("Bots");
}

std::vector<BotBundle> botFiles(const std::vector<BotBundle>& bundles)
{
    std::vector<BotBundle> out;
    for (const BotBundle& bundle : bundles)
        if (bundle.kind != QLatin1String("indicator"))
            out.push_back(bundle);
    return out;
}

QString count(FilesTab tab, bool instanceSelected, std::size_t instances, std::size_t botFileCount,
              const std::optional<BotLimits>& limits, std::int64_t indicatorTotal)
{
    // No count is shown while an instance is selected. The instance number is never pluralised ("1
    // configured from 2 bot files"), and the "up to" clause appears only once the limits are
    // known.
    if (instanceSelected)
        return {};
    if (tab == FilesTab::indicators)
        return plural(indicatorTotal, "indicator");
    QString text = plainInt(std::int64_t(instances)) + QStringLiteral(" configured from ")
                   + plural(std::int64_t(botFileCount), "bot file");
    if (limits)
        text += QStringLiteral(", up to ") + plainInt(limits->instances) + QStringLiteral(" running");
    return text;
}

bool showsBanner(const std::optional<BotLimits>& limits)
{
    return !limits || !limits->runtime.available;
}

QString bannerText()
{
    return QStringLiteral("This server is not running the bot engine yet. Bots stay stopped until it is deployed.");
}

// The search is not trimmed, so a search of only spaces still gets the "matches" text. For
// example, emptyText("ab", none, "No bot file matches ") gives: No bot file matches "ab".
QString emptyText(const QString& search, const QString& none, const QString& matchPrefix)
{
    if (search.isEmpty())
        return none;
    return matchPrefix + QLatin1Char('"') + search + QStringLiteral("\".");
}

QString indicatorsEmpty(const QString& query)
{
    return emptyText(query,
                     QStringLiteral("No indicators yet.\nWrite one in Velmo Code, build it to an .vli, and add the "
                                    "file here."),
                     QStringLiteral("No indicator matches "));
}

QString instancesEmpty(const QString& search)
{
    return emptyText(search, QStringLiteral("Nothing configured yet. Add a .vlb below, then Configure it."),
                     QStringLiteral("No configured bot matches "));
}

QString botFilesEmpty(const QString& search)
{
    return emptyText(search,
                     QStringLiteral("No bot files yet.\nWrite one in Velmo Code, build it to an .vlb, and add the "
                                    "file here."),
                     QStringLiteral("No bot file matches "));
}

QString byteCount(std::int64_t bytes)
{
    // A negative size is clamped and shows as "0 bytes".
    if (bytes < 0)
        bytes = 0;
    if (bytes < 1000)
        return plural(bytes, "byte");
    static constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes);
    std::size_t unit = 0;
    value /= 1000.0;
    // 999.95 is the point where one decimal would round up to "1000.0", so such a value moves up a
    // unit instead. For example, 1,500,000 bytes gives 1500 KB, which becomes 1.5 MB and shows
    // "1.5 MB". 2,000,000 bytes gives "2.0", which is chopped to "2 MB". The loop stops at PB, so
    // larger sizes stay in PB with more digits.
    while (value >= 999.95 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    // Whole kilobytes; one decimal above, without a trailing ".0".
    const int decimals = unit == 0 ? 0 : 1;
    // The C locale always uses "." as the decimal point, whatever the user's locale is.
    QString number = QLocale::c().toString(value, 'f', decimals);
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString titleCase(const QString& text)
{
    // Lowercasing first and splitting only at white space means "UNSIGNED" becomes "Unsigned" and
    // "not_signed" becomes "Not_signed".
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            start = true;
        } else {
            if (start)
                c = c.toUpper();
            start = false;
        }
    }
    return out;
}

QString fileSubtitle(const BotBundle& bundle)
{
    QStringList parts{QStringLiteral("v") + bundle.version};
    if (!bundle.author.isEmpty())
        parts << bundle.author;
    parts << byteCount(bundle.size) << titleCase(bundle.signatureState);
    // The parts are joined with a middle dot, for example "v1.2 · 12 KB · Unsigned" when there is
    // no author.
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString fileDetail(const BotBundle& bundle)
{
    const QString description =
        bundle.description.isEmpty() ? QStringLiteral("No description.") : bundle.description;
    if (bundle.kind == QLatin1String("indicator"))
        return description;
    // A missing network list and an empty one both give the "asks for nothing" line. Hosts are
    // listed in the order the bundle gives them.
    const std::vector<QString> hosts = bundle.permissions.network.value_or(std::vector<QString>{});
    QString line;
    if (hosts.empty()) {
        line = QStringLiteral("This bundle asks for nothing beyond the chart it runs on.");
    } else {
        QStringList list;
        for (const QString& host : hosts)
            list << host;
        line = QStringLiteral("This bundle wants to contact ") + list.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    return description + QLatin1Char('\n') + line;
}

VLDesign::VLStatusDot::State instanceState(const BotInstance& instance)
{
    using State = VLDesign::VLStatusDot::State;
    // The running flag wins over whatever the state text says. Any state text that is not exactly
    // matched below, including a different case, falls to stopped.
    if (instance.running)
        return State::running;
    if (instance.state == QLatin1String("paused"))
        return State::paused;
    if (instance.state == QLatin1String("error"))
        return State::error;
    if (instance.state == QLatin1String("starting"))
        return State::pending;
    return State::stopped;
}

bool shownRunning(const BotInstance& instance, std::optional<BotsStore::Toggle> toggling)
{
    // A pending toggle decides alone: a start on its way shows Stop, and a stop on its way shows
    // Start.
    if (toggling)
        return *toggling == BotsStore::Toggle::starting;
    return instance.running;
}

QString instanceSubtitle(const BotInstance& instance, std::optional<BotsStore::Toggle> toggling)
{
    return withIntent(instanceSubtitle(instance), toggling);
}

QString withIntent(const QString& text, std::optional<BotsStore::Toggle> toggling)
{
    if (!toggling)
        return text;
    const QString doing =
        *toggling == BotsStore::Toggle::starting ? QStringLiteral("Starting…") : QStringLiteral("Stopping…");
    return doing + QStringLiteral(" \u00B7 ") + text;
}

BotShown BotShown::of(const BotsStore& store, const QString& id)
{
    // Four separate queries to the store for the same id.
    return BotShown{store.toggling(id), store.inDoubt(id), store.stateKnown(id), store.lastPress(id)};
}

QString withIntent(const QString& text, const BotShown& shown)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    QString lead;
    // A pending toggle equal to the one in doubt is left out, so the text reads "May be starting…
    // · " rather than also saying "Starting…". A starting toggle with a stop in doubt gives
    // "Starting… · may be stopping… · text", with the second phrase lowercased.
    if (shown.toggling && shown.toggling != shown.inDoubt)
        lead += (*shown.toggling == BotsStore::Toggle::starting ? QStringLiteral("Starting…")
                                                                 : QStringLiteral("Stopping…")) + dot;
    if (shown.inDoubt) {
        const QString doubt = *shown.inDoubt == BotsStore::Toggle::starting ? QStringLiteral("May be starting…")
                                                                            : QStringLiteral("May be stopping…");
        lead += (lead.isEmpty() ? doubt : doubt.at(0).toLower() + doubt.mid(1)) + dot;
    } else if (!shown.known && !shown.toggling) {
        lead += QStringLiteral("State unknown") + dot;
    }
    return lead + text;
}

QString instanceSubtitle(const BotInstance& instance, const BotShown& shown)
{
    return withIntent(instanceSubtitle(instance), shown);
}

bool shownRunning(const BotInstance& instance, const BotShown& shown)
{
    // The checks run in a fixed order and the first one present decides. When none applies, a bot
    // whose state is not known still offers Stop.
    if (shown.toggling)
        return *shown.toggling == BotsStore::Toggle::starting;
    // Carried from an earlier session: the trader's last press, not a guess.
    if (shown.lastPress)
        return *shown.lastPress == BotsStore::Toggle::stopping;
    if (shown.inDoubt)
        return *shown.inDoubt == BotsStore::Toggle::starting;
    if (!shown.known)
        return true;
    return instance.running;
}

QString runControlName(bool stop, const QString& name)
{
    return (stop ? QStringLiteral("Stop ") : QStringLiteral("Start ")) + name;
}

QString instanceSubtitle(const BotInstance& instance)
{
    // The magic number goes through plainInt, so 4201 never shows as "4,201".
    return instance.symbol + QStringLiteral(" \u00B7 ") + instance.timeframe + QStringLiteral(" \u00B7 magic ")
           + plainInt(instance.magic);
}

} // namespace velmo::FilesText
