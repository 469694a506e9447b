#pragma once
// What the files sheet shows, as pure functions of the store's and the
// library's records: the tab titles, the count line, the engine banner rule,
// the bot-file filter, the empty texts and the file and instance row texts.
// The sheet's widgets only lay these out.
#include "bots/BotsStore.h"
#include "core/BotRecords.h"

#include "design/VLStatusDot.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

enum class FilesTab { indicators, bots };

namespace FilesText {

// "indicators" / "bots"; any other text gives no tab.
QString rawValue(FilesTab tab);
std::optional<FilesTab> tabFromRaw(const QString& raw);
// "Indicators" / "Bots".
QString tabTitle(FilesTab tab);

// Bundles whose kind is not exactly "indicator", in their order.
std::vector<BotBundle> botFiles(const std::vector<BotBundle>& bundles);

// The footer's count: empty while an instance is selected; on the bots tab
// "3 configured from 1 bot file, up to 5 running"; on the indicators tab
// "1 indicator" / "0 indicators" from the library's reported total.
QString count(FilesTab tab, bool instanceSelected, std::size_t instances, std::size_t botFileCount,
              const std::optional<BotLimits>& limits, std::int64_t indicatorTotal);

// The engine warning stands while the limits are unknown or the engine is not running.
bool showsBanner(const std::optional<BotLimits>& limits);
QString bannerText();

// The list's empty text: `none` for an empty search, else the "matches" text
// quoting the search exactly as typed.
QString emptyText(const QString& search, const QString& none, const QString& matchPrefix);
QString indicatorsEmpty(const QString& query);
QString instancesEmpty(const QString& search);
QString botFilesEmpty(const QString& search);

// Decimal byte count in file style: "0 bytes", "1 byte", "999 bytes", "1 KB", "1.5 MB".
QString byteCount(std::int64_t bytes);
// Every white-space separated word with its first letter upper case and the rest lower case.
QString titleCase(const QString& text);

// "v1.2 · author · 12 KB · Unsigned"; the author only when present.
QString fileSubtitle(const BotBundle& bundle);
// The description (or "No description."), and for a bot file a line naming the hosts it contacts.
QString fileDetail(const BotBundle& bundle);

// running wins; then exact "paused", "error", "starting"; else stopped.
VLDesign::VLStatusDot::State instanceState(const BotInstance& instance);
// "EURUSD · H1 · magic 4201".
QString instanceSubtitle(const BotInstance& instance);
// With a start or stop on its way in front: "Starting… · XAUUSD · H1 · magic 4201".
QString instanceSubtitle(const BotInstance& instance, std::optional<BotsStore::Toggle> toggling);
// "Starting… · " or "Stopping… · " before `text` while that is on its way; `text` otherwise.
QString withIntent(const QString& text, std::optional<BotsStore::Toggle> toggling);
// Whether a row offers Stop: the intent on its way, else the instance's state.
bool shownRunning(const BotInstance& instance, std::optional<BotsStore::Toggle> toggling);

// What the views show of a bot beyond its listed record: the trader's newest
// intent, a start or stop whose reply was lost, and whether its state is known.
struct BotShown {
    std::optional<BotsStore::Toggle> toggling;
    std::optional<BotsStore::Toggle> inDoubt;
    bool known = true;
    // A bot carried in doubt from an earlier session: the trader's last press then.
    std::optional<BotsStore::Toggle> lastPress;

    static BotShown of(const BotsStore& store, const QString& id);
    bool operator==(const BotShown&) const = default;
};
// `text` led by what is on its way or in doubt: "Starting… · ", "May be
// starting… · ", "Stopping… · May be starting… · ", or "State unknown · "
// for a bot whose record may not be what the platform has.
QString withIntent(const QString& text, const BotShown& shown);
QString instanceSubtitle(const BotInstance& instance, const BotShown& shown);
// Stop is offered for a bot that may run: its intent, else the last press
// carried from an earlier session, else a start in doubt, else any bot whose
// state is not known, else its record.
bool shownRunning(const BotInstance& instance, const BotShown& shown);
// The row's control named for its bot: "Start Trend on gold", "Stop Trend on gold".
QString runControlName(bool stop, const QString& name);

} // namespace FilesText
} // namespace velmo
