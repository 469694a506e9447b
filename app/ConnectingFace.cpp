/*
 * Shows a spinner while a connection attempt runs and, once it fails, the problem text with "Sign
 * Out" and "Retry". What shows comes from connectingState, fed by m_attemptRunning and the model's
 * lastError and maintenance; refresh() applies it. m_attemptRunning starts true, the model's
 * failure signals clear it while the model is still connecting, and retry() holds it true for the
 * span of one model start(). The content sits under a WindowChrome bar.
 */
#include "app/ConnectingFace.h"

#include "app/ShellRules.h"
#include "app/WindowChrome.h"
#include "core/TerminalModel.h"
#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLButton.h"
#include "design/VLSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace velmo::terminal {

namespace {

// The window background under everything of the face.
class Background : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).windowBackground());
    }
};

} // namespace

ConnectingFace::ConnectingFace(TerminalModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ConnectingFace"));
    auto* background = new Background;
    auto* column = new QVBoxLayout(background);
    column->setSpacing(14);
    column->addStretch(1);
    m_spinner = new VLDesign::VLSpinner({.side = 18, .look = VLDesign::VLSpinner::Look::spokes});
    column->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_failure = new QWidget;
    auto* failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(14);
    m_problem = new QLabel;
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setAlignment(Qt::AlignCenter);
    m_problem->setWordWrap(true);
    // A fixed width makes long problem texts wrap at the same width every time.
    m_problem->setFixedWidth(360);
    m_problem->setFont(VLDesign::Font::system(12.5));
    failure->addWidget(m_problem, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_signOut = new VLDesign::VLButton(QStringLiteral("Sign Out"), std::nullopt, VLDesign::VLTone::quiet, false, true,
                                       [this] { m_model.signOut(); });
    m_retry = new VLDesign::VLButton(QStringLiteral("Retry"), std::nullopt, VLDesign::VLTone::primary, false, true,
                                     [this] { retry(); });
    buttons->addStretch(1);
    buttons->addWidget(m_signOut);
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    failure->addLayout(buttons);
    column->addWidget(m_failure);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WindowChrome(kBarHeight, QStringLiteral("Velmo"), background));

    // A failure that the model reports while this face shows ends the attempt.
    const auto failed = [this] {
        // Once the model has left the connecting phase this face is being replaced, so late
        // signals are ignored.
        if (m_model.phase() != TerminalModel::Phase::connecting)
            return;
        // Only a set error or maintenance ends the attempt; a signal that clears them just
        // refreshes.
        if (m_model.lastError() || m_model.maintenance())
            m_attemptRunning = false;
        refresh();
    };
    connect(&model, &TerminalModel::lastErrorChanged, this, failed);
    connect(&model, &TerminalModel::maintenanceChanged, this, failed);
    refresh();
}

bool ConnectingFace::spinnerShown() const { return !m_spinner->isHidden(); }

// Empty while the failure part is hidden, whatever the label last held.
QString ConnectingFace::problem() const { return m_failure->isHidden() ? QString() : m_problem->text(); }

void ConnectingFace::refresh()
{
    const ConnectingState state = connectingState(m_attemptRunning, m_model.lastError(), m_model.maintenance());
    m_spinner->setVisible(state.spinner);
    m_failure->setVisible(state.problem.has_value());
    // No problem clears the label.
    m_problem->setText(state.problem.value_or(QString()));
    QPalette text = m_problem->palette();
    // The text colour is set here rather than when painting, so refresh() runs on environment
    // changes to follow the palette.
    text.setColor(QPalette::WindowText, VLDesign::Env::palette(this).textSecondary());
    m_problem->setPalette(text);
}

QCoro::Task<void> ConnectingFace::retry()
{
    // A second Retry while an attempt runs does nothing.
    if (m_attemptRunning)
        co_return;
    // The face may be deleted while start() is awaited; the guard tells afterwards whether it
    // still exists.
    QPointer<ConnectingFace> self(this);
    m_attemptRunning = true;
    refresh();
    co_await m_model.start();
    // Gone live (or signed out): this face has been replaced.
    if (!self)
        co_return;
    m_attemptRunning = false;
    refresh();
}

bool ConnectingFace::event(QEvent* event)
{
    // Refreshing on show catches up with state and palette changes made while hidden.
    if (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Show)
        refresh();
    return QWidget::event(event);
}

} // namespace velmo::terminal
