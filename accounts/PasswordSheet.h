#pragma once
// The "Change Password" sheet: the current password, the new one twice, then
// "Save". Only the two new entries are compared here; the platform judges the
// rest and its refusal is shown as it words it. The passwords live only in the
// fields and the one request.
#include "design/VLModal.h"

#include <optional>

namespace VLDesign {
class VLButton;
class VLField;
} // namespace VLDesign

namespace velmo {

class MessageLine;
class TerminalModel;

class PasswordSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 400;
    static constexpr int successPauseMs = 700;
    static inline const QString mismatchText = QStringLiteral("The two new passwords do not match.");
    static inline const QString doneText = QStringLiteral("Password changed.");

    explicit PasswordSheet(TerminalModel& model, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool isDone() const { return m_done; }
    const std::optional<QString>& problem() const { return m_problem; }
    VLDesign::VLField* currentField() const { return m_current; }
    VLDesign::VLField* nextField() const { return m_next; }
    VLDesign::VLField* againField() const { return m_again; }
    VLDesign::VLButton* saveButton() const { return m_save; }
    VLDesign::VLButton* cancelButton() const { return m_cancel; }

    void save();

private:
    PasswordSheet(TerminalModel& model, QWidget* content, QWidget* footer, QWidget* parent);
    void setBusy(bool busy);
    void setProblem(std::optional<QString> problem);
    void setDone();
    void close();

    TerminalModel& m_model;
    QWidget* m_footer;
    VLDesign::VLField* m_current;
    VLDesign::VLField* m_next;
    VLDesign::VLField* m_again;
    MessageLine* m_problemLine;
    MessageLine* m_doneLine;
    VLDesign::VLButton* m_cancel = nullptr;
    VLDesign::VLButton* m_save = nullptr;
    bool m_busy = false;
    bool m_done = false;
    std::optional<QString> m_problem;
};

} // namespace velmo
