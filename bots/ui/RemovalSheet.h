#pragma once
// Confirms removing an uploaded bundle from the account's library, showing the
// platform's plan: its note, the configured bots that stop and the positions
// they leave open. Remove calls `onConfirm` and closes at once; the removal
// carries on without the sheet.
#include "core/BotRecords.h"

#include "design/VLModal.h"

#include <functional>

namespace VLDesign {
class VLButton;
}

namespace velmo {

class RemovalSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    static QString titleFor(const BotRemoval& plan);

    // `dismiss` closes the sheet (the presenter's dismissal).
    RemovalSheet(const BotRemoval& plan, std::function<void()> dismiss, std::function<void()> onConfirm,
                 QWidget* parent = nullptr);

    VLDesign::VLButton* cancelButton() const { return m_cancel; }
    VLDesign::VLButton* removeButton() const { return m_remove; }

private:
    struct Footer {
        QWidget* row;
        VLDesign::VLButton* cancel;
        VLDesign::VLButton* remove;
    };
    RemovalSheet(const BotRemoval& plan, std::function<void()> dismiss, std::function<void()> onConfirm,
                 Footer footer, QWidget* parent);
    static QList<QWidget*> content(const BotRemoval& plan);
    // The buttons act on `sheet` only when pressed, once it is built.
    static Footer makeFooter(RemovalSheet* sheet);
    void confirm();

    std::function<void()> m_dismiss;
    std::function<void()> m_onConfirm;
    VLDesign::VLButton* m_cancel;
    VLDesign::VLButton* m_remove;
};

} // namespace velmo
