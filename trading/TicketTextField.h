#pragma once
// The number field of the order sheets: a frameless entry on a 30-high sheet
// tile (radius 9, 1-wide sheetTileBorder inside its edge), text at the
// trailing edge in 13 pt with digits of equal width. Every change of its text
// is cleaned to a decimal number (prices) or a lot size, and a cleaned text
// that differs is the field's new text.
#include <QWidget>

#include <optional>

class QLineEdit;

namespace velmo {

class TicketTextField : public QWidget {
    Q_OBJECT
public:
    // Sizes a lots field for what the code writes into it: whole digits for
    // the largest lot, decimals for the step (never fewer than 3 and 2).
    struct LotLimits {
        double maxLot = 0;
        double lotStep = 0.01;
        bool operator==(const LotLimits&) const = default;
    };
    static constexpr int fieldHeight = 30;
    static constexpr int horizontalPadding = 10;
    static constexpr qreal cornerRadius = 9;

    static int wholeDigits(const std::optional<LotLimits>& limits);
    static int decimalDigits(const std::optional<LotLimits>& limits);
    // The cleaning rule: Fmt::decimalInput for decimals, else Fmt::lotInput
    // within the limits.
    static QString clean(const QString& typed, bool decimals, const std::optional<LotLimits>& limits);

    // `text` is shown as given: cleaning starts with the first change.
    TicketTextField(const QString& placeholder, const QString& text, bool decimals,
                    std::optional<LotLimits> limits = std::nullopt, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // A programmatic write, cleaned like typing; emits textChanged() only on a
    // change (with the cleaned text), never textEdited().
    void setText(const QString& text);
    bool decimals() const { return m_decimals; }
    const std::optional<LotLimits>& limits() const { return m_limits; }
    // Wider or narrower limits clean the current text at once.
    void setLimits(std::optional<LotLimits> limits);
    QLineEdit* entry() const { return m_entry; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);
    // The trader changed the text; carries the cleaned text.
    void textEdited(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void userEdit(const QString& typed);
    void applyEnvironment();

    QString m_text;
    bool m_decimals;
    std::optional<LotLimits> m_limits;
    QLineEdit* m_entry;
};

} // namespace velmo
