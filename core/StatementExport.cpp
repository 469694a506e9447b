#include "core/StatementExport.h"

#include "core/APIError.h"
#include "core/AwaitScope.h"
#include "core/TerminalModel.h"

#include "core/SaveFile.h"

#include <QFileInfo>

namespace velmo {

std::optional<QString> FixedSaveLocation::chooseSaveLocation(const QString& suggestedName, const QString& mimeType)
{
    ++calls;
    lastSuggestedName = suggestedName;
    lastMimeType = mimeType;
    return m_path;
}

StatementSaveError::StatementSaveError(QString reason)
    : m_reason(std::move(reason))
    , m_what(m_reason.toUtf8())
{
}

QString statementFileName(const std::optional<Session>& session)
{
    QString login = session ? session->login : QStringLiteral("account");
    for (QChar& c : login) {
        if (c == u'/' || c == u'\\' || c == QChar(0))
            c = u'_';
    }
    return QStringLiteral("Velmo-") + login + QStringLiteral("-statement.csv");
}

QCoro::Task<std::optional<QString>> exportStatement(TerminalModel& model, SaveLocationPicker& picker,
                                                    CancelTokenPtr cancel)
{
    if (!model.api().token())
        co_return std::nullopt;
    // Read before the download: a sign-out while it runs must not rename the file.
    const QString suggested = statementFileName(model.session());
    AwaitScope scope;
    scope.session(&model);

    QByteArray statement;
    std::exception_ptr failure;
    try {
        statement = co_await model.transport().raw("GET", QStringLiteral("client/statement.csv"), std::move(cancel));
    } catch (...) {
        failure = std::current_exception();
    }

    // Signed out or another account meanwhile: the statement, or its failure,
    // is nobody's now (a failure would be told over the next session).
    if (!scope.current())
        co_return std::nullopt;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const APIError& error) {
            // The transport gives an empty 200 reply as http(200): no statement, nothing to save.
            if (error.kind() == APIError::Kind::http && error.status() == 200)
                co_return std::nullopt;
            throw;
        } catch (const NetworkError& error) {
            // The transport passes the network's failures through; report them as the API client does.
            throw APIError::transport(error);
        } catch (const CancellationError& error) {
            throw APIError::transport(error);
        }
    }
    const std::optional<QString> path = picker.chooseSaveLocation(suggested, statementMimeType);
    if (!path || path->isEmpty())
        co_return std::nullopt;
    if (const std::optional<QString> failure = saveFile(*path, statement))
        throw StatementSaveError(*failure);
    co_return QFileInfo(*path).fileName();
}

} // namespace velmo
