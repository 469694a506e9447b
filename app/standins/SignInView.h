#pragma once
// Stand-in for the sign-in screen until the accounts module replaces it:
// the least that signs in (login, password, "Keep Me Signed In"), centred
// on the window backdrop with the window's chrome behind it. A sign-in adopts
// the session the platform returns and starts the account.
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLabel;

namespace VLDesign {
class VLButton;
class VLField;
class VLSwitchRow;
} // namespace VLDesign

namespace velmo {

class TerminalModel;

class SignInView : public QWidget {
    Q_OBJECT
public:
    explicit SignInView(TerminalModel& model, QWidget* parent = nullptr);

    VLDesign::VLField* loginField() const { return m_login; }
    VLDesign::VLField* passwordField() const { return m_password; }
    VLDesign::VLButton* signInButton() const { return m_signIn; }
    // The failure of the last sign-in; empty when none.
    QString problem() const;

protected:
    bool event(QEvent* event) override;

private:
    void applyPalette();
    QCoro::Task<void> signIn();
    void setBusy(bool busy);

    TerminalModel& m_model;
    VLDesign::VLField* m_login;
    VLDesign::VLField* m_password;
    VLDesign::VLSwitchRow* m_remember;
    VLDesign::VLButton* m_signIn;
    QLabel* m_title;
    QLabel* m_problem;
    bool m_busy = false;
};

} // namespace velmo
