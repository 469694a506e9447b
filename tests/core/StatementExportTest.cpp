// Exporting the account statement: the download, the save location, the
// suggested name, and that only a complete 200 reply ends up in a file.
#include "ModelTestSupport.h"
#include "NetworkTestSupport.h"

#include "core/StatementExport.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace velmo::test {
namespace {

// Every test in this file sets or reads simulator faults, recorded requests and request counts
// under this path, so it has to be the path exportStatement asks for.
constexpr const char* kStatementPath = "/client/statement.csv";

TEST(StatementFileName, UsesTheLoginMadeSafeOrAccount)
{
    struct Row {
        const char* name;
        std::optional<QString> login;
        QString expected;
    };
    // Slash, backslash and NUL each become one underscore, so "a/b\c", NUL, "d" gives "a_b_c_d".
    // Dots are kept, but "../x" loses its slash and so cannot name a parent folder.
    const Row rows[] = {
        {"login", QStringLiteral("123456"), QStringLiteral("Velmo-123456-statement.csv")},
        {"no session", std::nullopt, QStringLiteral("Velmo-account-statement.csv")},
        {"separators and NUL", QStringLiteral("a/b\\c") + QChar(0) + QStringLiteral("d"),
         QStringLiteral("Velmo-a_b_c_d-statement.csv")},
        {"parent folder", QStringLiteral("../x"), QStringLiteral("Velmo-.._x-statement.csv")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row without a login leaves the session empty, which takes the "account" name.
        std::optional<Session> session;
        if (row.login)
            session = sessionNamed(*row.login);
        EXPECT_EQ(statementFileName(session), row.expected);
    }
}

class StatementExportTest : public ModelTest {
protected:
    // Paths inside the fixture's folder; the default name is the one the saved result is compared
    // with.
    QString target(const QString& name = QStringLiteral("statement.csv")) const { return dir.filePath(name); }
};

TEST_F(StatementExportTest, SavesThe200ReplyUnchangedWhereThePickerSays)
{
    TerminalModel& m = signedInModel();
    // CRLF and LF line endings, a quoted comma and a two-byte UTF-8 character: the file must match
    // byte for byte, so any re-encoding, line-ending change or CSV re-parsing fails the test.
    const std::string csv = "id,symbol,pnl\r\n7,EURUSD,\"1,5\"\n8,\xC3\xA9,-2\n";
    sim.setFault(kStatementPath, bodyFault(200, csv));
    // An existing file at the location is replaced.
    {
        QFile old(target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the new statement, so a save that wrote over the file without truncating it
        // would leave this text's tail behind.
        old.write("an older and much longer statement that must not survive");
    }
    FixedSaveLocation picker(target());

    const std::optional<QString> saved = run(exportStatement(m, picker));

    // Only the file name comes back, not the full path the picker gave.
    EXPECT_EQ(saved, QStringLiteral("statement.csv"));
    EXPECT_EQ(fileBytes(target()), QByteArray::fromStdString(csv));
    EXPECT_EQ(picker.calls, 1);
    // Built from the login of the session signedInModel sets up, as the StatementFileName rows
    // show.
    EXPECT_EQ(picker.lastSuggestedName, QStringLiteral("Velmo-5001-statement.csv"));
    EXPECT_EQ(picker.lastMimeType, QStringLiteral("text/csv"));
    // With no recorded request, value_or gives an empty one, so the checks below fail instead of
    // the test crashing.
    const sim::RecordedRequest request = sim.lastRequest(kStatementPath).value_or(sim::RecordedRequest{});
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + std::string(kModelToken));
}

// No fault is set, so the simulator answers with its own statement; only its header row is
// checked.
TEST_F(StatementExportTest, SavesTheSimulatorsOwnStatement)
{
    TerminalModel& m = signedInModel();
    FixedSaveLocation picker(target(QStringLiteral("mine.csv")));
    EXPECT_EQ(run(exportStatement(m, picker)), QStringLiteral("mine.csv"));
    EXPECT_TRUE(fileBytes(target(QStringLiteral("mine.csv"))).startsWith("id,symbol"));
}

TEST_F(StatementExportTest, RefusesAnyReplyButA200AndSavesNothing)
{
    struct Row {
        const char* name;
        int status;
        APIError::Kind kind;
    };
    // A 401 becomes the unauthorized kind, with no status checked; any other refusal here becomes
    // the http kind and must carry the status.
    const Row rows[] = {
        {"unauthorized", 401, APIError::Kind::unauthorized},
        {"server error", 500, APIError::Kind::http},
        {"not found", 404, APIError::Kind::http},
    };
    TerminalModel& m = signedInModel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.setFault(kStatementPath, bodyFault(row.status, "{\"ok\":false,\"error\":\"no\"}"));
        FixedSaveLocation picker(target());

        // The ASSERT_TRUE below passes only if the failure is an APIError.
        const std::optional<APIError> error = apiError(failureOf(exportStatement(m, picker)));

        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), row.kind);
        if (row.kind == APIError::Kind::http) {
            EXPECT_EQ(error->status(), row.status);
        }
        // The reply is rejected before the trader is asked where to save, so nothing is written.
        EXPECT_EQ(picker.calls, 0);
        EXPECT_FALSE(QFileInfo::exists(target()));
    }
}

TEST_F(StatementExportTest, ReportsAnUnwritableLocationAsAFailure)
{
    TerminalModel& m = signedInModel();
    struct Row {
        const char* name;
        QString path;
    };
    // saveFile cannot write to either of these places: one has a parent folder that does not
    // exist, the other is a folder itself.
    const Row rows[] = {
        {"missing folder", target(QStringLiteral("missing/statement.csv"))},
        {"a folder", dir.path()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FixedSaveLocation picker(row.path);
        const std::exception_ptr failure = failureOf(exportStatement(m, picker));
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const StatementSaveError& error) {
            EXPECT_FALSE(error.reason().isEmpty());
        } catch (const std::exception& other) {
            ADD_FAILURE() << "unexpected failure: " << other.what();
        }
    }
    // A failed save must not create the missing folder or replace the fixture's folder.
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("missing"))));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

// The download fits the device's write buffer, so without a checked flush
// the earlier statement was replaced by an empty file and "Saved" followed.
TEST_F(StatementExportTest, AFullDiskFailsWithTheWriteErrorAndKeepsTheEarlierStatement)
{
    TerminalModel& m = signedInModel();
    sim.setFault(kStatementPath, bodyFault(200, "id,symbol,pnl\n7,EURUSD,1.5\n8,XAUUSD,-2\n"));
    const QByteArray earlier = "id,symbol,pnl\n1,EURUSD,3\n";
    {
        QFile old(target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(earlier);
    }
    FixedSaveLocation picker(target());
    std::exception_ptr failure;
    {
        // The limit is scoped so it is lifted again before the checks below read and list files.
        FileSizeLimit full(8);
        ASSERT_TRUE(full.active());
        failure = failureOf(exportStatement(m, picker));
    }
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const StatementSaveError& error) {
        // The reason is the system's message for the write error, not a generic text.
        EXPECT_EQ(error.reason(), QStringLiteral("File too large"));
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected failure: " << other.what();
    }
    EXPECT_EQ(fileBytes(target()), earlier);
    // The pattern catches any temporary file named after the target, so only the target itself may
    // be left.
    EXPECT_EQ(QDir(dir.path()).entryList({"statement.csv*"}, QDir::Files | QDir::Hidden), QStringList{"statement.csv"});
}

TEST_F(StatementExportTest, NothingToSaveGivesNothing)
{
    {
        SCOPED_TRACE("nobody signed in: no request and no picker");
        // makeModel has nobody signed in, so the export ends before any request.
        TerminalModel& m = makeModel();
        FixedSaveLocation picker(target());
        EXPECT_EQ(run(exportStatement(m, picker)), std::nullopt);
        EXPECT_EQ(picker.calls, 0);
        EXPECT_EQ(requests(kStatementPath), 0u);
    }
    TerminalModel& m = signedInModel();
    {
        SCOPED_TRACE("an empty statement: no picker");
        // A 200 reply with an empty body counts as nothing to save. The fault is cleared
        // afterwards so the next case gets the simulator's own statement.
        sim.setFault(kStatementPath, bodyFault(200, ""));
        FixedSaveLocation picker(target());
        EXPECT_EQ(run(exportStatement(m, picker)), std::nullopt);
        EXPECT_EQ(picker.calls, 0);
        sim.clearFault(kStatementPath);
    }
    {
        SCOPED_TRACE("the trader cancels");
        // A picker built without a location stands for the trader cancelling the dialog: it is
        // called once and the export gives nullopt.
        FixedSaveLocation picker(std::nullopt);
        EXPECT_EQ(run(exportStatement(m, picker)), std::nullopt);
        EXPECT_EQ(picker.calls, 1);
    }
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(StatementExportTest, ACancelledDownloadIsACancellation)
{
    TerminalModel& m = signedInModel();
    // The reply is held for 600 ms and the token is cancelled after 20 ms, so the cancellation
    // lands while the download is still pending.
    sim.setFault(kStatementPath, delayFault(600));
    auto cancel = std::make_shared<CancelToken>();
    // The lambda holds the shared token, so the token lives until the timer fires. The token is
    // also the timer's context object, so the timer is dropped if the token goes first.
    QTimer::singleShot(20, cancel.get(), [cancel] { cancel->cancel(); });
    FixedSaveLocation picker(target());

    const std::exception_ptr failure = failureOf(exportStatement(m, picker, cancel));

    EXPECT_TRUE(isCancellationError(failure));
    EXPECT_EQ(picker.calls, 0);
}

TEST_F(StatementExportTest, AStatementArrivingAfterASignOutIsNotOfferedForSaving)
{
    TerminalModel& m = signedInModel();
    sim.holdReplies(kStatementPath);
    FixedSaveLocation picker(target());
    QCoro::Task<std::optional<QString>> task = exportStatement(m, picker);
    // Waiting until the request is recorded makes the sign-out land during the download. Without
    // it, this case could turn into the nobody-signed-in path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(kStatementPath) == 1; }, 30000));
    m.signOut();
    sim.releaseReplies(kStatementPath);

    // The held statement arrives after the sign-out and is dropped without a result.
    EXPECT_EQ(run(std::move(task)), std::nullopt);
    EXPECT_EQ(picker.calls, 0);
    EXPECT_FALSE(QFileInfo::exists(target()));
}

// A download refused after the trader signed out: the failure was the ended
// session's and is not told over the next one.
TEST_F(StatementExportTest, AFailureArrivingAfterASignOutIsNotReported)
{
    TerminalModel& m = signedInModel();
    sim::Fault refusedSlowly = bodyFault(500, "{\"ok\":false,\"error\":\"Statement unavailable.\"}");
    // The delay makes the refusal arrive after the sign-out below.
    refusedSlowly.delayMs = 300;
    sim.setFault(kStatementPath, refusedSlowly);
    FixedSaveLocation picker(target());
    QCoro::Task<std::optional<QString>> task = exportStatement(m, picker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(kStatementPath) == 1; }, 30000));
    m.signOut();

    // A null failure means the refusal of the ended session is swallowed, not rethrown.
    EXPECT_EQ(failureOf(std::move(task)), nullptr) << "no failure to show";
    EXPECT_EQ(picker.calls, 0);
}

} // namespace
} // namespace velmo::test
