/*
 * Colours labels, and through followPalette any widget, from the design palette that applies where
 * they sit. ToneLabel keeps a role function that picks one colour from that palette and applies it
 * to its text roles on polish, reparenting and environment-change events. PaletteFollower does the
 * same for a plain widget by filtering its events and handing the palette to a caller's function.
 */
#include "bots/ui/detail/ToneLabel.h"

#include "design/EnvironmentValues.h"

#include <QEvent>

namespace velmo::botui {

ToneLabel::ToneLabel(const QString& text, const QFont& font, Role role, bool wraps, QWidget* parent)
    : OneLineLabel(text, parent), m_role(std::move(role))
{
    setFont(font);
    setWordWrap(wraps);
    applyPalette();
}

void ToneLabel::setRole(Role role)
{
    m_role = std::move(role);
    applyPalette();
}

bool ToneLabel::event(QEvent* event)
{
    // Polish and ParentChange matter because the palette in force depends on the widget's place in
    // the tree: a label moved under another parent must read it again.
    if (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Polish ||
        event->type() == QEvent::ParentChange)
        applyPalette();
    return OneLineLabel::event(event);
}

void ToneLabel::applyPalette()
{
    const QColor colour = m_role(VLDesign::Env::palette(this));
    // Leaving an unchanged colour alone avoids a setPalette call, with the palette-change events
    // and repaint it brings.
    if (palette().color(QPalette::WindowText) == colour)
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

namespace {

class PaletteFollower : public QObject {
public:
    // Parented to the widget, so it is deleted with it; it applies the palette once at once, then
    // on each matching event.
    PaletteFollower(QWidget* widget, std::function<void(const VLDesign::Palette&)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
        m_apply(VLDesign::Env::palette(widget));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget &&
            (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Polish ||
             event->type() == QEvent::ParentChange))
            m_apply(VLDesign::Env::palette(m_widget));
        // Returning false lets every event go on to the widget as usual.
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void(const VLDesign::Palette&)> m_apply;
};

} // namespace

void followPalette(QWidget* widget, std::function<void(const VLDesign::Palette&)> apply)
{
    new PaletteFollower(widget, std::move(apply));
}

} // namespace velmo::botui
