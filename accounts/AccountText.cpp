/*
 * Turns account and session records into the strings and signs the account chrome shows, each
 * depending only on its arguments. Money goes through Fmt::grouped with the currency appended. The
 * margin level and the one-line joins share small helpers; the level helper takes the text for "no
 * margin used", so the sheet and the strip differ only in that text.
 */
#include "accounts/AccountText.h"

#include "core/Fmt.h"
#include "design/CFormat.h"

#include <cmath>

namespace velmo {

namespace {

const QString kDash = QStringLiteral("\u2014");

QString levelText(const Snapshot& snapshot, const QString& none)
{
    // The negated comparison makes zero, negative and NaN used margin all give `none`. For
    // example, usedMargin 0 shows "-" in the strip instead of a level.
    if (!(snapshot.usedMargin > 0))
        return none;
    return VLDesign::cFormat("%.2f%%", snapshot.level);
}

QString joined(const QStringList& facts)
{
    // Empty facts are dropped before joining, so no stray separator appears. Login "12345" with an
    // empty name gives "12345"; if both are empty the result is an empty string.
    QStringList kept;
    for (const QString& fact : facts) {
        if (!fact.isEmpty())
            kept.append(fact);
    }
    return kept.join(factSeparator);
}

} // namespace

bool isDemoServer(const std::optional<QString>& serverType)
{
    // A missing type compares as an empty string and so counts as Live. The match ignores case, so
    // "DEMO" counts as demo.
    return serverType.value_or(QString()).toLower() == QLatin1String("demo");
}

QString accountTypeText(const std::optional<QString>& serverType)
{
    return isDemoServer(serverType) ? QStringLiteral("Demo") : QStringLiteral("Live");
}

QString leverageText(double leverage)
{
    // 2^63 is exactly representable; everything at or beyond it would overflow.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(leverage) || leverage >= limit || leverage < -limit)
        return kDash;
    // trunc cuts toward zero: 100.9 gives "1:100" and -2.5 gives "1:-2".
    return QStringLiteral("1:") + QString::number(static_cast<long long>(std::trunc(leverage)));
}

QString moneyText(double amount, const QString& currency) { return Fmt::grouped(amount) + QLatin1Char(' ') + currency; }

QString sheetMarginLevelText(const Snapshot& snapshot) { return levelText(snapshot, kDash); }

QString stripMarginLevelText(const Snapshot& snapshot) { return levelText(snapshot, QStringLiteral("-")); }

QString openProfitText(double floating, const QString& currency)
{
    // Zero and negative amounts get no prefix here.
    return (floating > 0 ? QStringLiteral("+") : QString()) + moneyText(floating, currency);
}

FigureSign figureSign(double value)
{
    if (value > 0)
        return FigureSign::positive;
    if (value < 0)
        return FigureSign::negative;
    return FigureSign::zero;
}

std::vector<StripItem> stripItems(const Snapshot& snapshot, const QString& currency)
{
    return {
        {QStringLiteral("Balance:"), moneyText(snapshot.balance, currency)},
        {QStringLiteral("Equity:"), moneyText(snapshot.equity, currency)},
        {QStringLiteral("Margin:"), moneyText(snapshot.usedMargin, currency)},
        {QStringLiteral("Free Margin:"), moneyText(snapshot.freeMargin, currency)},
        {QStringLiteral("Margin Level:"), stripMarginLevelText(snapshot)},
    };
}

std::optional<QString> accountStateProblem(const std::optional<QString>& maintenance,
                                           const std::optional<QString>& lastError)
{
    if (maintenance)
        return maintenance->isEmpty() ? QStringLiteral("The platform is under maintenance.") : *maintenance;
    return lastError;
}

QString brokerNameShown(const Session& session)
{
    return session.brokerName.isEmpty() ? QStringLiteral("Velmo") : session.brokerName;
}

QString orDash(const QString& text) { return text.isEmpty() ? kDash : text; }

std::vector<TextPiece> chipAccountText(const Session& session)
{
    std::vector<TextPiece> pieces;
    // For example, an empty server name gives two pieces: the broker (plain), then the name
    // (bold).
    if (!session.brokerName.isEmpty())
        pieces.push_back({session.brokerName, false});
    if (!session.serverName.isEmpty())
        pieces.push_back({session.serverName, false});
    if (!session.name.isEmpty())
        pieces.push_back({session.name, true});
    return pieces;
}

// Login "12345" with name "Main" gives "12345 · Main".
QString switcherTitle(const Session& session) { return joined({session.login, session.name}); }

QString switcherSubtitle(const Session& session) { return joined({session.brokerName, session.serverName}); }

QString copytradingAddress(const QString& defaultHost) { return defaultHost + QStringLiteral("/copytrading"); }

} // namespace velmo
