#pragma once
// Shows an instance's webhook address, says what it is for and that it is a
// credential, and copies it. The address is a secret: it is shown and put on
// the clipboard only, never logged or kept anywhere else.
#include "design/VLModal.h"

#include <functional>

class QTextEdit;

namespace VLDesign {
class VLButton;
}

namespace velmo {

class WebhookSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;

    WebhookSheet(const QString& url, std::function<void()> onClose, QWidget* parent = nullptr);

    // Empties the clipboard, then puts the address on it as plain text.
    void copy();

    // The address, selectable and wrapped anywhere (a token has no breaks of its own).
    QTextEdit* addressText() const { return m_address; }
    VLDesign::VLButton* copyButton() const { return m_copy; }
    VLDesign::VLButton* doneButton() const { return m_done; }

private:
    struct Parts {
        QWidget* content;
        QTextEdit* address;
        QWidget* footer;
        VLDesign::VLButton* copy;
        VLDesign::VLButton* done;
    };
    WebhookSheet(Parts parts, const QString& url, std::function<void()> onClose, QWidget* parent);
    // The buttons act on `sheet` only when pressed, once it is built.
    static Parts makeParts(WebhookSheet* sheet, const QString& url);

    QString m_url;
    std::function<void()> m_onClose;
    QTextEdit* m_address;
    VLDesign::VLButton* m_copy;
    VLDesign::VLButton* m_done;
};

} // namespace velmo
