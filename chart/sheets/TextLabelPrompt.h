#pragma once
// The prompt for a new text drawing's label: a line saying where the text
// goes and a field, with "Cancel" and "Add". It closes only by those two
// buttons (no close button; Escape and Return do nothing in a modal), so the
// waiting drawing always gets its answer.
#include "design/VLModal.h"

#include <functional>

namespace VLDesign {
class VLButton;
class VLField;
} // namespace VLDesign

namespace velmo::chart {

class TextLabelPrompt : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int promptWidth = 320;

    explicit TextLabelPrompt(const QString& text, QWidget* parent = nullptr);

    std::function<void()> onAdd;
    std::function<void()> onCancel;

    VLDesign::VLField* field() const { return m_field; }
    VLDesign::VLButton* addButton() const { return m_add; }
    VLDesign::VLButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void textEdited(const QString& text);

private:
    struct Parts {
        QWidget* message;
        VLDesign::VLField* field;
        VLDesign::VLButton* cancel;
        VLDesign::VLButton* add;
    };
    static Parts makeParts(const QString& text);
    TextLabelPrompt(const Parts& parts, QWidget* parent);

    VLDesign::VLField* m_field;
    VLDesign::VLButton* m_cancel;
    VLDesign::VLButton* m_add;
};

} // namespace velmo::chart
