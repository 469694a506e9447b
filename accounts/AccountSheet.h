#pragma once
// The "Account" sheet: the account's identity and money figures, the way to
// the change-password sheet, and, where the platform allows it, deleting the
// account in two steps (then signing out). The client settings, loaded when
// the sheet is shown, alone decide whether deletion is offered.
#include "core/SessionRecords.h"
#include "design/VLModal.h"

#include <cstdint>
#include <optional>

namespace VLDesign {
class VLButton;
}

namespace velmo {

class TerminalModel;
class SheetRow;

class AccountSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;
    static inline const QString warningText =
        QStringLiteral("This deletes the account and everything in it. It cannot be undone.");

    explicit AccountSheet(TerminalModel& model, QWidget* parent = nullptr);

    const std::optional<ClientSettings>& settings() const { return m_settings; }
    bool isConfirmingDelete() const { return m_confirmingDelete; }
    const std::optional<QString>& problem() const { return m_problem; }

    // The rows shown now, in order, as label and value.
    QList<QPair<QString, QString>> rows() const;
    // Null while deletion is not offered.
    VLDesign::VLButton* deleteButton() const { return m_delete; }
    VLDesign::VLButton* passwordButton() const { return m_password; }
    VLDesign::VLButton* doneButton() const { return m_done; }

Q_SIGNALS:
    // The client settings arrived (or failed to).
    void settingsLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AccountSheet(TerminalModel& model, QWidget* content, QWidget* footer, QWidget* parent);
    void buildContent();
    void refreshContent();
    void rebuildFooter();
    void pressDelete();
    void endSession();
    void openPassword();
    void close();

    TerminalModel& m_model;
    // The model's session the sheet's settings and armed deletion belong to.
    std::uint64_t m_session;
    QWidget* m_content;
    class AccountHeaderCard* m_header = nullptr;
    QList<SheetRow*> m_sessionRows;
    QList<SheetRow*> m_moneyRows;
    class MessageLine* m_warning = nullptr;
    class MessageLine* m_problemLine = nullptr;
    QWidget* m_footer;
    std::optional<ClientSettings> m_settings;
    bool m_confirmingDelete = false;
    std::optional<QString> m_problem;
    bool m_loadStarted = false;
    VLDesign::VLButton* m_delete = nullptr;
    VLDesign::VLButton* m_password = nullptr;
    VLDesign::VLButton* m_done = nullptr;
};

} // namespace velmo
