#pragma once
// The register of requests in doubt kept between runs: one small file per
// account in the terminal's settings folder, so that a quit is a session ending like a
// sign-out and the next sign-in to the account tells and asks about what may
// still happen. The file is outside input on the way back: bounded, every
// field checked, and a file that fails any check is set aside whole. Only
// one terminal runs on a settings folder: each file has one writer.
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
    // The limits the reader holds a file to, and the writer each file it
    // writes: one table for both.
    // A larger file is not read.
    static constexpr qsizetype kMaxBytes = 256 * 1024;
    // Entries, records not sent, and symbols of one record not sent.
    static constexpr std::size_t kMaxEntries = 500;
    // Each text, in UTF-16 units.
    static constexpr qsizetype kMaxTextLength = 1000;

    // What one account's file holds.
    struct Contents {
        std::vector<Doubt> requests;
        std::vector<BulkNotSent> notSent;
        bool operator==(const Contents&) const = default;
    };

    // The file of `account` in `folder`; the name carries a hash of the
    // server and login, never the login itself.
    static QString path(const QString& folder, const AccountKey& account);

    // The file's text for `contents`, which the reader takes whole. Past a
    // limit the least needed part goes: a text is cut at a character's
    // boundary, an entry the reader would refuse loses its basis (it loads
    // as an earlier build's does, never called done), past the size the
    // largest bases go first, past the count or the size the least needed
    // entries (new orders are kept longest). `leftOut` gets what was left out whole.
    static QByteArray encode(const Contents& contents, Contents* leftOut = nullptr);
    static QByteArray encode(const std::vector<Doubt>& entries) { return encode(Contents{entries, {}}); }
    // What `bytes` holds for `account`; none when any check fails.
    static std::optional<Contents> decodeContents(const QByteArray& bytes, const AccountKey& account);
    static std::optional<std::vector<Doubt>> decode(const QByteArray& bytes, const AccountKey& account);

    // Writes what `account` has, or removes its file when it has nothing.
    // Through the one checked save: a failed write keeps the old file and
    // returns why. `leftOut` as for encode().
    static std::optional<QString> save(const QString& folder, const AccountKey& account, const Contents& contents,
                                       Contents* leftOut = nullptr);

    struct Loaded {
        Contents contents;
        // A file was there and read.
        bool found = false;
        // A file was there that could not be read as a register: where it
        // went, for the trader to be told.
        std::optional<QString> notice;
    };
    // What the file of `account` holds. Never waits: only a regular file is
    // opened, and without blocking. A file that cannot be read as a register
    // (damaged, cut short, too large, from a newer build, not a regular file)
    // is moved aside as "<name>.unreadable-<time>", never removed, and said.
    static Loaded load(const QString& folder, const AccountKey& account);
};

} // namespace velmo
