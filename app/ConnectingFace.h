#pragma once
// The face shown while the account connects: a small spinner on the window
// background under the window's bar, titled "Velmo". When the first fetch
// fails it shows what went wrong with "Retry" (starts again, the spinner
// showing meanwhile) and "Sign Out"; a cancellation shows nothing.
#include <QWidget>

#include <QCoroTask>

class QLabel;

namespace VLDesign {
class VLButton;
class VLSpinner;
} // namespace VLDesign

namespace velmo {
class TerminalModel;
}

namespace velmo::terminal {

class ConnectingFace : public QWidget {
    Q_OBJECT
public:
    explicit ConnectingFace(TerminalModel& model, QWidget* parent = nullptr);

    bool spinnerShown() const;
    // The failure on show; empty while none is.
    QString problem() const;
    VLDesign::VLButton* retryButton() const { return m_retry; }
    VLDesign::VLButton* signOutButton() const { return m_signOut; }

protected:
    bool event(QEvent* event) override;

private:
    QCoro::Task<void> retry();
    void refresh();

    TerminalModel& m_model;
    bool m_attemptRunning = true;
    VLDesign::VLSpinner* m_spinner;
    QWidget* m_failure;
    QLabel* m_problem;
    VLDesign::VLButton* m_retry;
    VLDesign::VLButton* m_signOut;
};

} // namespace velmo::terminal
