/*
 * Turns the sign-in screen's typed text into search queries, numbers, money labels, a demo request
 * body and list hints, using plain functions with no shared state. money and demoBody both read
 * numbers through readNumber. listHint reuses searchQuery's three-character threshold, so the hint
 * and the search agree on when a query is long enough.
 */
#include "accounts/SignInRules.h"

#include "core/Fmt.h"
#include "core/Graphemes.h"

#include <charconv>
#include <cmath>

namespace velmo::signin {

namespace {

bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

// Two indices close in from both ends. Text made only of spaces and tabs ends with first equal to
// last, which gives an empty string.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpaceOrTab(text[first]))
        ++first;
    while (last > first && isSpaceOrTab(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

std::optional<QString> searchQuery(const QString& typed)
{
    QString query = trimSpacesAndTabs(typed);
    // The threshold is counted in graphemes after trimming: " ab " trims to "ab", which is two, so
    // no query is returned.
    if (graphemeCount(query) < 3)
        return std::nullopt;
    return query;
}

std::optional<double> readNumber(const QString& text)
{
    // Only ASCII takes part; anything else (a space, a comma) makes it unreadable.
    const QByteArray bytes = text.toUtf8();
    // Empty text reads as none, and text over 400 UTF-8 bytes is refused before any parsing.
    if (bytes.isEmpty() || bytes.size() > 400)
        return std::nullopt;
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    bool negative = false;
    // The sign is taken off here because from_chars rejects a leading '+'. The magnitude is
    // negated at the end, so "-0" yields negative zero.
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // from_chars would also take "inf", "nan" and a second sign: digits or a point must lead.
    if (first == last || !((*first >= '0' && *first <= '9') || *first == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole rest of the text must be consumed: "12abc" stops at 'a' and is refused. An
    // out-of-range value such as "1e999" reports an error and also reads as none.
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

QString money(const QString& amount)
{
    // An unreadable amount shows as 0. Every ".00" in the grouped text is removed, so only whole
    // amounts lose their cents.
    QString text = Fmt::grouped(readNumber(amount).value_or(0));
    text.remove(QStringLiteral(".00"));
    return QStringLiteral("$") + text;
}

nlohmann::json demoBody(const DemoForm& form)
{
    // email is present even when empty. An unreadable balance or leverage is left out rather than
    // sent as 0; for example, "10,000" sends no deposit.
    nlohmann::json body{{"email", form.email.toStdString()}};
    if (!form.name.isEmpty())
        body["name"] = form.name.toStdString();
    if (!form.password.isEmpty())
        body["password"] = form.password.toStdString();
    if (const auto deposit = readNumber(form.balance))
        body["deposit"] = *deposit;
    if (const auto leverage = readNumber(form.leverage))
        body["leverage"] = *leverage;
    return body;
}

QString serverCountText(long long servers)
{
    return QString::number(servers) + (servers == 1 ? QStringLiteral(" server") : QStringLiteral(" servers"));
}

QString avatarLetter(const QString& name)
{
    return graphemePrefix(name, 1).toUpper();
}

QString listHint(bool searching, const QString& query, const std::optional<QString>& failure)
{
    // The order of these checks matters. A query too short to search shows the hint even while a
    // search runs or after one failed. A failure text of only whitespace shows kSearchFailed
    // instead.
    if (!searchQuery(query))
        return kSearchHint;
    if (searching)
        return kSearching;
    if (failure)
        return failure->trimmed().isEmpty() ? kSearchFailed : *failure;
    return kSearchHint;
}

QString legalAddress(const std::optional<QString>& host, const QString& defaultHost)
{
    // A stored host wins over the default. No slash handling happens here, so the caller supplies
    // a host without a trailing slash.
    return host.value_or(defaultHost) + QStringLiteral("/legal");
}

} // namespace velmo::signin
