#pragma once
// The comment of an order or position: the sheets' comment field ("Comment",
// a counter of user-perceived characters out of 120, a one-line entry on a
// sheet tile) and the editors' rule for what a save sends.
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace velmo {

class TicketCommentField : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxCharacters = 120;
    static constexpr int fieldHeight = 30;
    static constexpr int horizontalPadding = 10;
    static constexpr qreal cornerRadius = 9;

    // What an editor's save sends as the comment: none when the edited text
    // says the same as the current comment once both are trimmed, cut to 120
    // user-perceived characters and compared regardless of Unicode
    // normalisation; otherwise the edited text trimmed and cut (empty clears).
    static std::optional<QString> change(const QString& edited, const std::optional<QString>& current);
    // The text a change leaves: its first 120 user-perceived characters.
    static QString cut(const QString& text);
    // "37/120".
    static QString counterText(const QString& text);

    // `text` is shown as given (callers cut a stored comment themselves).
    explicit TicketCommentField(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // A programmatic write, cut like typing; emits textChanged() only on a change.
    void setText(const QString& text);
    QLineEdit* entry() const { return m_entry; }
    QLabel* counter() const { return m_counter; }

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    void edited(const QString& typed);
    void applyEnvironment();

    QString m_text;
    QLabel* m_title;
    QLabel* m_counter;
    QWidget* m_tile;
    QLineEdit* m_entry;
};

} // namespace velmo
