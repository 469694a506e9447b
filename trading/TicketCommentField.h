#pragma once
// The comment of an order or position, as the ticket and the two editors
// handle it. For now only the editors' comment rule lives here.
#include <QString>

#include <optional>

namespace velmo {

class TicketCommentField {
public:
    static constexpr int maxCharacters = 120;

    // What an editor's save sends as the comment: none when the edited text
    // says the same as the current comment once both are trimmed, cut to 120
    // user-perceived characters and compared regardless of Unicode
    // normalisation; otherwise the edited text trimmed and cut (empty clears).
    static std::optional<QString> change(const QString& edited, const std::optional<QString>& current);
};

} // namespace velmo
