#pragma once
// The multi-line text input: an optional caption (vlLabel, muted) above a
// box of radius 4 on surface holding a frameless, transparent text editor
// with 6 of padding all round. The box is at least `minHeight` tall (padding
// included) and grows with the space offered. Focus turns its border from
// borderSoft to selectionBorder at once. No placeholder, hint, ring or sheet
// look. In snapshot mode the text is drawn from the top-leading corner.
#include <QWidget>
#include <optional>

class QLabel;
class QTextEdit;

namespace VLDesign {

class VLTextArea : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal defaultMinHeight = 90;
    static constexpr int padding = 6;
    static constexpr int spacing = 3;

    VLTextArea(const std::optional<QString>& label, const QString& text, qreal minHeight = defaultMinHeight,
               bool monospaced = false, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // A programmatic write: emits textChanged() only on a change, never
    // textEdited().
    void setText(const QString& text);
    std::optional<QString> label() const { return m_label; }
    qreal minHeight() const { return m_minHeight; }
    bool isMonospaced() const { return m_monospaced; }

    // The native editor, hidden in snapshot mode.
    QTextEdit* editor() const { return m_editor; }
    bool isFocused() const { return m_focused; }
    QRect boxRect() const;
    QColor borderColor() const;
    QFont textFont() const;

Q_SIGNALS:
    void textChanged(const QString& text);
    // The user typed, deleted or pasted text; carries the new text.
    void textEdited(const QString& text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyEnvironment();

    std::optional<QString> m_label;
    QString m_text;
    qreal m_minHeight;
    bool m_monospaced;
    QLabel* m_caption = nullptr;
    QWidget* m_box;
    QTextEdit* m_editor;
    bool m_focused = false;
    bool m_settingText = false;
};

} // namespace VLDesign
