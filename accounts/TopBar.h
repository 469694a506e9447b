#pragma once
// The 34-point bar over the terminal. At its right end: "Files", the account
// chip and, for accounts that allow copy trading, "Copytrading". The host
// hands it the strip that moves the window, laid behind the content.
#include <QWidget>

#include <functional>

namespace velmo {

class AccountChip;
class TerminalModel;

// The bar's own text-and-icon button: tertiary text, primary under the pointer.
class BarButton : public QWidget {
    Q_OBJECT
public:
    BarButton(const QString& title, int glyphIndex, std::function<void()> action, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    int m_glyph;
    std::function<void()> m_action;
    bool m_hovering = false;
};

class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 34;

    // `onCopytrading` opens the copy-trading page; `dragArea` (owned from
    // here on; may be null, as in pictures) fills the bar behind its content.
    TopBar(TerminalModel& model, std::function<void()> onBots, std::function<void()> onAccount,
           std::function<void()> onCopytrading, QWidget* dragArea = nullptr, QWidget* parent = nullptr);

    BarButton* filesButton() const { return m_files; }
    AccountChip* chip() const { return m_chip; }
    BarButton* copytradingButton() const { return m_copytrading; }
    QWidget* dragArea() const { return m_dragArea; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    TerminalModel& m_model;
    std::function<void()> m_onBots;
    std::function<void()> m_onAccount;
    std::function<void()> m_onCopytrading;
    QWidget* m_dragArea;
    BarButton* m_files = nullptr;
    AccountChip* m_chip = nullptr;
    BarButton* m_copytrading = nullptr;
};

} // namespace velmo
