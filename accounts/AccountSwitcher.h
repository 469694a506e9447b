#pragma once
// The account chip's pop-up: the signed-in account (with its badge, the mark
// of the current account and a cross that signs out), "Connect Another
// Account" (which signs out too, so the sign-in screen comes back) and
// "Account Settings". Every entry closes the pop-up first.
#include "core/SessionRecords.h"

#include <QWidget>

class QAbstractButton;

#include <functional>

namespace velmo {

class TerminalModel;

// A row that lights up under the pointer and runs its action on a click
// anywhere inside it.
class HoverRow : public QWidget {
    Q_OBJECT
public:
    HoverRow(QWidget* content, std::function<void()> action, QWidget* parent = nullptr);
    bool isHovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_hovering = false;
};

class AccountSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int switcherWidth = 290;

    AccountSwitcher(TerminalModel& model, const Session& session, std::function<void()> onSettings,
                    std::function<void()> onClose, QWidget* parent = nullptr);

    QString subtitle() const;
    QWidget* accountRow() const { return m_row; }
    QAbstractButton* signOutButton() const { return m_signOut; }
    HoverRow* connectRow() const { return m_connect; }
    HoverRow* settingsRow() const { return m_settings; }

    // Shows the switcher as a pop-up under `anchor`, its left edges aligned.
    void showBelow(QWidget* anchor);
    // Puts the keyboard on "Account Settings", the one entry that does not
    // sign out (opened from the keyboard).
    void focusFirst();

Q_SIGNALS:
    // The pop-up went away by itself (a click outside, Escape).
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void signOut();

    TerminalModel& m_model;
    Session m_session;
    std::function<void()> m_onSettings;
    std::function<void()> m_onClose;
    QWidget* m_row;
    QAbstractButton* m_signOut;
    HoverRow* m_connect;
    HoverRow* m_settings;
};

} // namespace velmo
