#pragma once
// The labelled single-line text input: an optional caption (vlLabel, muted),
// the field box with a frameless text entry inside, and an optional hint
// (vlCaption, textQuiet) that wraps. The box is 31 high with radius 4 on
// surface, or 34 high with radius 11 on the sheet tile inside a sheet; focus
// turns its border to selectionBorder and fades in a 3-wide accent ring at
// 0.18 (Motion::hover). Half of the ring lies outside the box, and outside
// the widget where the box meets its edge: the box lines up with selects and
// steppers in a row, and detail::Overflow draws that part. In snapshot mode the
// entry is replaced by drawn text (a secure field stays masked there too).
#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace VLDesign {

class Palette;
namespace detail {
class Fade;
class Overflow;
}

class VLField : public QWidget {
    Q_OBJECT
public:
    struct BoxColors {
        QColor fill;
        QColor border;
        QColor ring;
        bool operator==(const BoxColors&) const = default;
    };
    static BoxColors boxColors(const Palette& palette, bool inSheet, bool focused);
    // How far the ring reaches past the box.
    static constexpr int ringReach = 2;
    static constexpr int spacing = 3;

    VLField(const std::optional<QString>& label, const QString& placeholder, const QString& text, bool monospaced,
            bool numeric, bool secure, const std::optional<QString>& hint, QWidget* parent = nullptr);
    ~VLField() override;

    QString text() const { return m_text; }
    // A programmatic write: emits textChanged() only on a change, never
    // textEdited().
    void setText(const QString& text);
    std::optional<QString> label() const { return m_label; }
    QString placeholder() const { return m_placeholder; }
    std::optional<QString> hint() const { return m_hint; }
    bool isMonospaced() const { return m_monospaced; }
    bool isNumeric() const { return m_numeric; }
    bool isSecure() const { return m_secure; }

    // The native entry, hidden in snapshot mode.
    QLineEdit* entry() const { return m_entry; }
    bool isFocused() const;
    // The box in widget coordinates.
    QRect boxRect() const;
    // The colours drawn now, focus blended while it fades.
    BoxColors currentColors() const;
    QFont textFont() const;
    // What snapshot mode draws: the placeholder while empty, else the text
    // (masked for a secure field).
    QString snapshotText() const;

Q_SIGNALS:
    void textChanged(const QString& text);
    // The user typed or deleted text; carries the new text.
    void textEdited(const QString& text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyEnvironment();
    void paintRing(QPainter& painter) const;

    std::optional<QString> m_label;
    QString m_placeholder;
    QString m_text;
    bool m_monospaced;
    bool m_numeric;
    bool m_secure;
    std::optional<QString> m_hint;
    QLabel* m_caption = nullptr;
    QWidget* m_box;
    QLineEdit* m_entry;
    QLabel* m_hintLabel = nullptr;
    detail::Fade* m_focus;
    detail::Overflow* m_ring;
};

} // namespace VLDesign
