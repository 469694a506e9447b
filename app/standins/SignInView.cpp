/*
 * Builds the sign-in screen: a 360-point card of title, fields, remember switch, button and hidden
 * problem label, centred on a background that paints the backdrop and the card's glass shape, all
 * inside the window chrome. The button runs signIn, which logs in, adopts the session and starts
 * the model, showing any failure under the button.
 */
#include "app/standins/SignInView.h"

#include "app/ShellRules.h"
#include "app/TerminalBackdrop.h"
#include "app/WindowChrome.h"
#include "core/APIError.h"
#include "design/Environment.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/Shadow.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLSwitchRow.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

namespace {

constexpr qreal kCardRadius = 20;

// The window backdrop with a glass card in the middle.
class SignInBackground : public QWidget {
public:
    explicit SignInBackground(QWidget* card) : m_card(card) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        terminal::TerminalBackdrop::paint(p, rect(), palette.isDark());
        // The card is laid out in this widget, so its geometry is already in this widget's
        // coordinates and the glass shape lands right under it.
        const QRectF card = QRectF(m_card->geometry());
        VLDesign::glassShadow(p, card, kCardRadius, palette);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(VLDesign::roundedRectPath(card, kCardRadius), palette.sheetCard());
        p.setPen(QPen(palette.sheetCardBorder(), 1));
        // Inset by half a point so the one-point border falls inside the fill's edge.
        p.drawPath(VLDesign::roundedRectPath(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5));
    }

private:
    QWidget* m_card;
};

} // namespace

SignInView::SignInView(TerminalModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* card = new QWidget;
    card->setFixedWidth(360);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Sign In"));
    title->setFont(VLDesign::Font::system(20, QFont::DemiBold));
    column->addWidget(title);
    m_login = new VLDesign::VLField(QStringLiteral("Login"), QStringLiteral("Login"), {}, false, false, false, {});
    m_password =
        new VLDesign::VLField(QStringLiteral("Password"), QStringLiteral("Password"), {}, false, false, true, {});
    m_remember = new VLDesign::VLSwitchRow(QStringLiteral("Keep Me Signed In"), std::nullopt, true);
    m_signIn = new VLDesign::VLButton(QStringLiteral("Sign In"), std::nullopt, VLDesign::VLTone::primary, true, true,
                                      [this] { signIn(); });
    m_problem = new QLabel;
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setFont(VLDesign::Font::system(11));
    m_problem->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_login), static_cast<QWidget*>(m_password),
                       static_cast<QWidget*>(m_remember), static_cast<QWidget*>(m_signIn),
                       static_cast<QWidget*>(m_problem)})
        column->addWidget(w);

    auto* background = new SignInBackground(card);
    auto* centre = new QVBoxLayout(background);
    centre->addStretch(1);
    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The chrome owns the background and lays its bar over the top kBarHeight points, so the
    // window can still be moved while signed out.
    layout->addWidget(new terminal::WindowChrome(terminal::kBarHeight, QStringLiteral("Velmo"), background));

    m_title = title;
    // Must run after m_title is set, since applyPalette reads the title's palette.
    applyPalette();
}

bool SignInView::event(QEvent* event)
{
    if (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Show)
        applyPalette();
    return QWidget::event(event);
}

void SignInView::applyPalette()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPalette text = m_title->palette();
    text.setColor(QPalette::WindowText, palette.text());
    m_title->setPalette(text);
    // The problem label reuses the title's palette with only the text colour swapped to the sell
    // colour.
    text.setColor(QPalette::WindowText, palette.sell());
    m_problem->setPalette(text);
}

// Hidden text counts as no problem, so an old message left in the label reads as empty.
QString SignInView::problem() const { return m_problem->isHidden() ? QString() : m_problem->text(); }

void SignInView::setBusy(bool busy)
{
    m_busy = busy;
    m_signIn->setEnabled(!busy);
}

QCoro::Task<void> SignInView::signIn()
{
    if (m_busy)
        co_return;
    // The view may be destroyed while the coroutine waits. After each await, it is reached only
    // through this guarded pointer and the model pointer.
    QPointer<SignInView> self(this);
    TerminalModel* model = &m_model;
    // Inputs are read before the first await, so edits made meanwhile do not change this attempt.
    const QString login = m_login->text().trimmed();
    const QString password = m_password->text();
    const bool remember = m_remember->isOn();
    setBusy(true);
    m_problem->hide();
    try {
        const LoginResponse reply = co_await model->api().login(login, password, std::nullopt);
        // The model outlives every face; this view may not.
        model->adopt(reply.session, reply.token, remember);
        co_await model->start();
    } catch (...) {
        if (self) {
            self->m_problem->setText(localizedDescription(std::current_exception()));
            self->m_problem->show();
        }
    }
    // Reached on success and on failure, so the button is enabled again either way.
    if (self)
        self->setBusy(false);
}

} // namespace velmo
