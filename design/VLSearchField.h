#pragma once
// The search box: a search icon, a frameless entry (vlControl) and, while
// there is text, a clear button, in a 31-high box of radius 6 on
// surfaceSunken with 10 of padding each side. Focus fades the 1-wide border
// from borderSoft to selectionBorder (Motion::hover); no ring, no hover look.
// The same inside and outside sheets. In snapshot mode the entry is replaced
// by drawn text (the clear button still shows while there is text).
#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLineEdit;

namespace VLDesign {

class VLIcon;
namespace detail {
class Fade;
}

class VLSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 31;

    VLSearchField(const QString& placeholder, const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // A programmatic write: emits textChanged() only on a change, never
    // textEdited().
    void setText(const QString& text);
    QString placeholder() const { return m_placeholder; }

    // The native entry, hidden in snapshot mode.
    QLineEdit* entry() const { return m_entry; }
    // Shown while the text is not empty.
    QAbstractButton* clearButton() const { return m_clear; }
    bool isFocused() const;
    // The border drawn now, blended while focus fades.
    QColor borderColor() const;

Q_SIGNALS:
    void textChanged(const QString& text);
    // The user typed, deleted or cleared the text; carries the new text.
    void textEdited(const QString& text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyEnvironment();
    void userEdit(const QString& text);

    QString m_placeholder;
    QString m_text;
    VLIcon* m_icon;
    QLineEdit* m_entry;
    QAbstractButton* m_clear;
    detail::Fade* m_focus;
};

} // namespace VLDesign
