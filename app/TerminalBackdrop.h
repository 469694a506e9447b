#pragma once
// The terminal's window backdrop: a base colour under three soft radial glows,
// light or dark. Drawn behind the terminal layout.
#include <QWidget>

namespace velmo::terminal {

class TerminalBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit TerminalBackdrop(bool isDark, QWidget* parent = nullptr);

    bool isDark() const { return m_isDark; }
    void setDark(bool dark);

    // Paints the backdrop over `area`; nothing for an empty area.
    static void paint(QPainter& painter, const QRectF& area, bool isDark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isDark;
};

} // namespace velmo::terminal
