#pragma once
// The register of requests in doubt kept between runs: one small file per
// account in the state folder, so that a quit is a session ending like a
// sign-out and the next sign-in to the account tells and asks about what may
// still happen. The file is outside input on the way back: bounded, every
// field checked, and a file that fails any check is ignored whole.
//
// Every field of a Doubt, and of the records it holds (a trading request's
// basis), is written and read through one table per record (DoubtFile.cpp,
// eachField): a new field is one line there. A field a file of the first
// layout lacks (the basis) is optional: such an entry loads without it.
#include "core/RequestsInDoubt.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace velmo {

class DoubtFile {
public:
    // A larger file is not read.
    static constexpr qsizetype kMaxBytes = 256 * 1024;
    static constexpr std::size_t kMaxEntries = 500;
    static constexpr qsizetype kMaxTextLength = 1000;

    // The file of `account` in `folder`; the name carries a hash of the
    // server and login, never the login itself.
    static QString path(const QString& folder, const AccountKey& account);

    // The file's text for `entries`, written as given while it stays within
    // kMaxBytes; past that the largest bases are left out, so that the
    // reader still takes every entry.
    static QByteArray encode(const std::vector<Doubt>& entries);
    // The entries of `account` in `bytes`; none when any check fails.
    static std::optional<std::vector<Doubt>> decode(const QByteArray& bytes, const AccountKey& account);

    // Writes the entries of `account`, or removes its file when there are
    // none. Through the one checked save: a failed write keeps the old file
    // and returns why.
    static std::optional<QString> save(const QString& folder, const AccountKey& account,
                                       const std::vector<Doubt>& entries);
    // What the file of `account` holds; nothing when it is missing, too large or bad.
    static std::vector<Doubt> load(const QString& folder, const AccountKey& account);
};

} // namespace velmo
