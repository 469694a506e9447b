#pragma once
// What the settings store tells the trader (a file set aside, where the
// settings went instead, a change that gave way to an edit): a card above the
// bottom of the window that stays until the trader dismisses it. The text is
// shown whole, wrapped (a long path breaks anywhere rather than being cut),
// and can be selected and copied, by mouse or keys; a notice told while one
// shows joins it. Each notice also goes to the log (stderr), the same words,
// for a desktop session that keeps it.
#include <QWidget>

class QTextEdit;

namespace VLDesign {
class VLIconButton;
}

namespace velmo::terminal {

class SettingsNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 14;
    static constexpr int bottomGap = 24;
    static constexpr int maxWidth = 560;
    static constexpr int cornerRadius = 10;

    // Lies over `parent`, following its size; hidden until told.
    explicit SettingsNotice(QWidget* parent);

    // Shows `text` (joined to what shows already) and logs it.
    void tell(const QString& text);
    QString text() const;
    // The close button's action: hides the card and forgets its text.
    void dismiss();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void applyPalette();

    QTextEdit* m_text;
    VLDesign::VLIconButton* m_close;
};

} // namespace velmo::terminal
