#pragma once
// The signed-in account in the top bar: the connection dot, the login, the
// broker's avatar, the account text, the Demo or Live badge and a chevron.
// A click opens the account switcher in a pop-up below the chip; a click
// outside the pop-up closes it.
#include "accounts/AccountSwitcher.h"
#include "core/SessionRecords.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace VLDesign {
class Palette;
}

namespace velmo {

class TerminalModel;

// The pill that reads "Demo" or "Live".
class AccountTypeBadge : public QWidget {
    Q_OBJECT
public:
    explicit AccountTypeBadge(bool demo, QWidget* parent = nullptr);
    bool isDemo() const { return m_demo; }
    QString text() const;

    static QSizeF size(bool demo);
    static void paint(QPainter& painter, const QRectF& rect, bool demo, const VLDesign::Palette& palette);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_demo;
};

class AccountChip : public QWidget {
    Q_OBJECT
public:
    AccountChip(TerminalModel& model, const Session& session, bool connected, std::function<void()> onSettings,
                QWidget* parent = nullptr);
    ~AccountChip() override;

    const Session& session() const { return m_session; }
    bool connected() const { return m_connected; }
    // The dot follows the connection in place: the chip, and the switcher
    // it may have open, stay.
    void setConnected(bool connected);
    // Why the account's figures are not current (read from the model, which
    // the chip follows); none while the state fetches succeed.
    const std::optional<QString>& problem() const { return m_problem; }
    // The dot shows live only while connected with current figures: quotes
    // alone keep the connection up while the account state fails.
    bool showsLive() const { return m_connected && !m_problem; }
    bool isHovering() const { return m_hovering; }
    // Whether the switcher pop-up shows.
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    AccountSwitcher* switcher() const { return m_switcher; }

    // The chevron's opacity: brighter under the pointer.
    static qreal chevronOpacity(bool hovering) { return hovering ? 0.9 : 0.55; }
    // The account text's pieces joined, as drawn (before any cutting).
    QString accountText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal fixedWidth() const;
    qreal restWidth() const;
    void readProblem();

    TerminalModel& m_model;
    Session m_session;
    bool m_connected;
    std::optional<QString> m_problem;
    std::function<void()> m_onSettings;
    bool m_hovering = false;
    bool m_open = false;
    QPointer<AccountSwitcher> m_switcher;
};

} // namespace velmo
