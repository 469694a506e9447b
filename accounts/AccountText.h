#pragma once
// The texts the account chrome shows, as pure functions of the records, so
// every rule is tested without widgets. The account sheet and the strip each
// have their own margin-level text ("—" and "-"): they are two texts.
#include "core/AccountState.h"
#include "core/SessionRecords.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmo {

// Facts on one line are joined by a space, a middle dot and a space.
inline const QString factSeparator = QStringLiteral(" \u00B7 ");
// The one-click trading switch, a Boolean that reads as off when unset.
inline const QString oneClickKey = QStringLiteral("velmo.oneClick");

// A demo account: its server type, lower-cased, is exactly "demo".
bool isDemoServer(const std::optional<QString>& serverType);
// "Demo" or "Live" by that rule.
QString accountTypeText(const std::optional<QString>& serverType);

// "1:" and the leverage cut toward zero; "—" when it is not finite or beyond
// the 64-bit range.
QString leverageText(double leverage);
// The grouped amount, a space and the currency: "1,234.50 USD".
QString moneyText(double amount, const QString& currency);
// "845.53%" while margin is used, else "—" (the account sheet).
QString sheetMarginLevelText(const Snapshot& snapshot);
// "845.53%" while margin is used, else "-" (the account strip).
QString stripMarginLevelText(const Snapshot& snapshot);
// The open profit: "+" before a positive amount.
QString openProfitText(double floating, const QString& currency);

// Which colour a signed figure takes.
enum class FigureSign { positive, negative, zero };
FigureSign figureSign(double value);

// One labelled figure of the strip.
struct StripItem {
    QString label;
    QString value;
    bool operator==(const StripItem&) const = default;
};
// The strip's five left groups, in order.
std::vector<StripItem> stripItems(const Snapshot& snapshot, const QString& currency);

// Why the account's figures are not current: the maintenance notice (its
// standard text when the platform sent none), else the last failed state
// fetch's error; none once a fetch succeeds.
std::optional<QString> accountStateProblem(const std::optional<QString>& maintenance,
                                           const std::optional<QString>& lastError);

// The broker's name, or "Velmo" when it is empty.
QString brokerNameShown(const Session& session);
// A text, or "—" when it is empty.
QString orDash(const QString& text);

// One piece of the chip's account text; the account's name is bold.
struct TextPiece {
    QString text;
    bool bold = false;
    bool operator==(const TextPiece&) const = default;
};
// Broker, server and account name, the empty ones left out. Shown joined by
// the fact separator; empty when all three are.
std::vector<TextPiece> chipAccountText(const Session& session);
// The switcher's title: the login, then the name when there is one.
QString switcherTitle(const Session& session);
// Broker and server names, the empty ones left out.
QString switcherSubtitle(const Session& session);

// The copy-trading page on `defaultHost` (https, no trailing slash).
QString copytradingAddress(const QString& defaultHost);

} // namespace velmo
