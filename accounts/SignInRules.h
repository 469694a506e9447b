#pragma once
// The sign-in screen's rules as plain functions, so they are tested without
// widgets: how typed text is trimmed and counted, how numbers are read, the
// balance labels, the demo request body and the texts of the broker list.
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace velmo::signin {

// Spaces and tabs removed from both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);
// The query a search sends for typed text, or none when fewer than three
// user-perceived characters remain after trimming (none for empty text).
std::optional<QString> searchQuery(const QString& typed);

// A decimal number as typed: an optional sign, digits, an optional point and
// fraction, an optional exponent, nothing else (no spaces). Never depends on
// the process locale. Non-finite results read as none, so a body never
// carries one.
std::optional<double> readNumber(const QString& text);
// The label of a balance choice: "$" and the grouped amount, ".00" removed.
QString money(const QString& amount);

struct DemoForm {
    QString name;
    QString email;
    QString balance = QStringLiteral("10000");
    QString leverage = QStringLiteral("100");
    QString password;
};
// {"email"} always, "name" and "password" when not empty, "deposit" and
// "leverage" as JSON numbers when they read as numbers.
nlohmann::json demoBody(const DemoForm& form);

// "1 server", "0 servers", "3 servers".
QString serverCountText(long long servers);
// The avatar's stand-in: the name's first grapheme, upper-cased.
QString avatarLetter(const QString& name);
// The words under the empty broker list: "Searching…" only while a search
// for the current text (three characters or more) runs; after a failed search
// of it, why it failed; otherwise the hint (a search that found nothing too).
QString listHint(bool searching, const QString& query, const std::optional<QString>& failure);
// The terms page: the host text unchanged with "/legal" appended.
QString legalAddress(const std::optional<QString>& host, const QString& defaultHost);

inline const QString kSearchHint = QStringLiteral("Type at least 3 characters of the broker or server name");
inline const QString kSearching = QStringLiteral("Searching…");
// A failure that came without words of its own.
inline const QString kSearchFailed = QStringLiteral("The broker search failed.");

} // namespace velmo::signin
