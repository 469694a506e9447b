#include "trading/TicketCommentField.h"

#include "core/APIClient.h"

namespace velmo {

std::optional<QString> TicketCommentField::change(const QString& edited, const std::optional<QString>& current)
{
    // The client's request normalisation is the one rule for comments: trim, then keep 120 graphemes.
    QString next = APIClient::commentText(edited);
    const QString now = APIClient::commentText(current.value_or(QString()));
    if (next.normalized(QString::NormalizationForm_C) == now.normalized(QString::NormalizationForm_C))
        return std::nullopt;
    return next;
}

} // namespace velmo
