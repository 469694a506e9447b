#pragma once
// Exporting the account statement: the CSV file from "client/statement.csv",
// saved where the trader chooses.
#include "core/SessionRecords.h"
#include "core/TaskHandle.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace velmo {

class TerminalModel;

// Where to save a file. The app asks the trader in a modal save dialog; tests
// and snapshot mode answer with a fixed path.
class SaveLocationPicker {
public:
    virtual ~SaveLocationPicker() = default;
    // A path to write to, or nothing when the trader cancelled. `mimeType` is
    // the one file type offered ("text/csv").
    virtual std::optional<QString> chooseSaveLocation(const QString& suggestedName, const QString& mimeType) = 0;
};

// Answers every request with the same path (nothing: as if cancelled) and
// remembers what it was offered.
class FixedSaveLocation : public SaveLocationPicker {
public:
    explicit FixedSaveLocation(std::optional<QString> path)
        : m_path(std::move(path))
    {
    }
    std::optional<QString> chooseSaveLocation(const QString& suggestedName, const QString& mimeType) override;

    int calls = 0;
    QString lastSuggestedName;
    QString lastMimeType;

private:
    std::optional<QString> m_path;
};

// The chosen file could not be written; nothing was saved.
class StatementSaveError : public std::exception {
public:
    explicit StatementSaveError(QString reason);
    // The file system's reason, for the notice.
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_reason;
    QByteArray m_what;
};

inline const QString statementMimeType = QStringLiteral("text/csv");

// "Velmo-<login>-statement.csv"; "account" stands in for the login without a
// session. "/", "\" and NUL in the login become "_" so the name stays one file name.
QString statementFileName(const std::optional<Session>& session);

// Downloads the statement with the model's bearer token and saves its bytes,
// unchanged, where `picker` says (an existing file is replaced atomically).
// Returns the saved file's name; nothing when no one is signed in (no
// request), the statement is empty or the trader cancelled (nothing written).
// Throws APIError for a failed request or any reply but 200 (401 is
// unauthorized; a cancellation is a transport error whose isCancellation()
// holds) and StatementSaveError when the file could not be written.
QCoro::Task<std::optional<QString>> exportStatement(TerminalModel& model, SaveLocationPicker& picker,
                                                    CancelTokenPtr cancel = {});

} // namespace velmo
