/*
 * Builds the text-label prompt's widgets before the modal exists, then wires them to it. makeParts
 * creates the message, the field and both buttons. The public constructor delegates to the private
 * one, which hands them to VLModal as body and footer and keeps the field and buttons. Field edits
 * are re-emitted as textEdited, and each button click calls onAdd or onCancel when one is set.
 */
#include "chart/sheets/TextLabelPrompt.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLButton.h"
#include "design/VLField.h"

#include <QLabel>
#include <QPaintEvent>

namespace velmo::chart {

namespace {

// The prompt's explanation, in the secondary text colour.
class Message : public QLabel {
public:
    explicit Message(const QString& text) : QLabel(text)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(VLDesign::Font::system(12));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    // The colour is read from the environment palette on every paint, so the message follows an
    // appearance change without being rebuilt.
    void paintEvent(QPaintEvent* event) override
    {
        QPalette qp = palette();
        qp.setColor(QPalette::WindowText, VLDesign::Env::palette(this).textSecondary());
        setPalette(qp);
        QLabel::paintEvent(event);
    }
};

} // namespace

TextLabelPrompt::Parts TextLabelPrompt::makeParts(const QString& text)
{
    auto* field = new VLDesign::VLField(std::nullopt, QStringLiteral("Label"), text, false, false, false, std::nullopt);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The buttons act through clicked(), connected once the prompt exists.
    auto* cancel = new VLDesign::VLButton(QStringLiteral("Cancel"), std::nullopt, VLDesign::VLTone::quiet, false,
                                          true, {});
    auto* add = new VLDesign::VLButton(QStringLiteral("Add"), std::nullopt, VLDesign::VLTone::primary, false, true, {});
    return {new Message(QStringLiteral("Shown on the chart at the placed point.")), field, cancel, add};
}

// Delegation is needed because VLModal's constructor takes the widgets in its argument list, so
// they must exist before the body of any constructor runs.
TextLabelPrompt::TextLabelPrompt(const QString& text, QWidget* parent) : TextLabelPrompt(makeParts(text), parent) {}

TextLabelPrompt::TextLabelPrompt(const Parts& parts, QWidget* parent)
    : VLDesign::VLModal(QStringLiteral("Text Label"), promptWidth, {}, {parts.message, parts.field},
                        {parts.cancel, parts.add}, parent),
      m_field(parts.field), m_cancel(parts.cancel), m_add(parts.add)
{
    closeButton()->hide();
    connect(m_field, &VLDesign::VLField::textEdited, this, &TextLabelPrompt::textEdited);
    // The callbacks are read at click time, so they may be assigned after construction; an unset
    // callback makes the click do nothing.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (onAdd)
            onAdd();
    });
}

} // namespace velmo::chart
