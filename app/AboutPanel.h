#pragma once
// The About panel: the application's icon (where it has one), its name, its
// version, the one-line credits in the small system font and the copyright,
// centred, with an OK button. Return, Escape or OK closes it.
#include <QDialog>

class QLabel;

namespace velmo::terminal {

class AboutPanel : public QDialog {
    Q_OBJECT
public:
    static inline const QString name = QStringLiteral("Velmo");
    static inline const QString version = QStringLiteral("Version 1.0.0");
    static inline const QString credits = QStringLiteral("The Velmo trading terminal.");
    static inline const QString copyright = QStringLiteral("\u00A9 2026 Velmo. All rights reserved.");

    explicit AboutPanel(QWidget* parent = nullptr);

    QLabel* creditsLabel() const { return m_credits; }
    QLabel* copyrightLabel() const { return m_copyright; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();

    QLabel* m_name;
    QLabel* m_version;
    QLabel* m_credits;
    QLabel* m_copyright;
};

} // namespace velmo::terminal
