#include "design/detail/TextEntry.h"

#include "design/OneLineLabel.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace VLDesign::detail {

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    // One line that elides: a name or a description from outside never
    // widens its sheet. A caller that turns word wrap on gets a plain label.
    auto* label = new OneLineLabel(text, parent);
    label->setFont(font);
    return label;
}

void setTextColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    if (palette.color(QPalette::WindowText) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

void prepareEntry(QWidget& entry)
{
    if (auto* line = qobject_cast<QLineEdit*>(&entry))
        line->setFrame(false);
    entry.setAttribute(Qt::WA_MacShowFocusRect, false);
    entry.setAutoFillBackground(false);
    // Hidden in snapshot mode, the entry keeps its place: the drawn text goes there.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setRetainSizeWhenHidden(true);
    entry.setSizePolicy(policy);
}

void setEntryColors(QWidget& entry, const QColor& text, const QColor& placeholder)
{
    QPalette palette = entry.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    entry.setPalette(palette);
}

} // namespace VLDesign::detail
