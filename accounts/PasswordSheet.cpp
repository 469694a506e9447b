/*
 * Builds the "Change Password" sheet: a modal with three password fields, a problem line and a
 * done line (both hidden), and Cancel and Save. save checks that the two new entries match, then
 * marks the sheet busy and starts a detached coroutine that calls the model's API. Its callback
 * either shows the refusal and re-enables Save, or shows the done line and closes after
 * successPauseMs. The busy flag stops repeated saves. Both coroutines keep a QPointer to the sheet
 * and call back only while the sheet still exists.
 */
#include "accounts/PasswordSheet.h"

#include "accounts/SheetParts.h"
#include "core/APIError.h"
#include "core/TaskHandle.h"
#include "core/TerminalModel.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLScrim.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmo {

namespace {

// Belongs to no view: closing the sheet does not stop the request, and its
// late outcome touches only a sheet that still exists.
QCoro::Task<void> changePassword(QPointer<PasswordSheet> self, QPointer<TerminalModel> model, QString current,
                                 QString next, std::function<void(std::optional<QString>)> finished)
{
    // Stays nullopt when the request succeeds.
    std::optional<QString> failure;
    try {
        co_await model->api().changePassword(std::move(current), std::move(next));
    } catch (...) {
        // Any exception becomes its localized text and is reported as the refusal.
        failure = localizedDescription(std::current_exception());
    }
    // If the sheet is gone, the outcome is dropped.
    if (self)
        finished(std::move(failure));
}

QCoro::Task<void> pauseThen(QPointer<PasswordSheet> self, int ms, std::function<void()> then)
{
    try {
        // The token is new and shared with nothing, so nothing here cancels the pause.
        co_await sleep(std::make_shared<CancelToken>(), ms);
    } catch (...) {
        // Cut short or not, the sheet closes.
    }
    if (self)
        then();
}

} // namespace

// The content and footer widgets are made here so the private constructor can give them to VLModal
// and then fill them.
PasswordSheet::PasswordSheet(TerminalModel& model, QWidget* parent)
    : PasswordSheet(model, new QWidget, new QWidget, parent)
{
}

PasswordSheet::PasswordSheet(TerminalModel& model, QWidget* content, QWidget* footer, QWidget* parent)
    : VLModal(QStringLiteral("Change Password"), sheetWidth, [this] { close(); }, {content}, {footer}, parent),
      m_model(model), m_footer(footer)
{
    setObjectName(QStringLiteral("PasswordSheet"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Only the label and hint differ between the three fields; each field stretches across the
    // column.
    const auto field = [&](const QString& label, std::optional<QString> hint) {
        auto* f = new VLDesign::VLField(label, QString(), QString(), false, false, true, hint, content);
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(f);
        return f;
    };
    m_current = field(QStringLiteral("Current password"), std::nullopt);
    m_next = field(QStringLiteral("New password"), QStringLiteral("At least 12 characters."));
    m_again = field(QStringLiteral("Repeat new password"), std::nullopt);
    // Coloured with the palette's sell role; its text is set for each failure.
    m_problemLine = new MessageLine(QString(), &VLDesign::Palette::sell, content);
    m_problemLine->hide();
    m_doneLine = new MessageLine(doneText, &VLDesign::Palette::up, content);
    m_doneLine->hide();
    column->addWidget(m_problemLine);
    column->addWidget(m_doneLine);

    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_cancel = new VLDesign::VLButton(QStringLiteral("Cancel"), std::nullopt, VLDesign::VLTone::quiet, false, true,
                                      [this] { close(); }, footer);
    m_save = new VLDesign::VLButton(QStringLiteral("Save"), VLDesign::VLIcon::Name::check, VLDesign::VLTone::primary,
                                    false, true, [this] { save(); }, footer);
    row->addWidget(m_cancel);
    row->addWidget(m_save);
}

void PasswordSheet::save()
{
    // Busy lasts from a Save until the outcome is handled, so a second press during that time does
    // nothing.
    if (m_busy)
        return;
    const QString next = m_next->text();
    // Only the two new entries are compared before sending; a mismatch sends no request.
    if (next != m_again->text()) {
        setProblem(mismatchText);
        return;
    }
    // Save is disabled before the request starts, and the old problem is cleared.
    setBusy(true);
    setProblem(std::nullopt);
    changePassword(this, &m_model, m_current->text(), next, [this](std::optional<QString> failure) {
        if (failure) {
            setProblem(std::move(failure));
            setBusy(false);
            return;
        }
        // On success, busy stays true through the pause, so Save cannot be pressed again before
        // the sheet closes.
        setDone();
        pauseThen(this, successPauseMs, [this] {
            close();
            setBusy(false);
        });
    });
}

void PasswordSheet::setBusy(bool busy)
{
    m_busy = busy;
    // Only Save is disabled; Cancel still works while a request runs.
    m_save->setEnabled(!busy);
}

void PasswordSheet::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
    m_problemLine->setText(m_problem.value_or(QString()));
    // nullopt hides the line and empties its text.
    m_problemLine->setVisible(m_problem.has_value());
}

void PasswordSheet::setDone()
{
    m_done = true;
    m_doneLine->show();
}

void PasswordSheet::close() { VLDesign::VLScrim::dismiss(this); }

} // namespace velmo
