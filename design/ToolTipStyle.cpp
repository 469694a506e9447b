/*
 * Restyles Qt's tooltip widgets through one shared proxy style. applyToEveryToolTip() installs an
 * application-wide event filter once and sets the tooltip font; the filter gives the shared style
 * to each tooltip on its Polish event. drawPrimitive() then paints the tooltip panel as a fill
 * with a one-pixel outline blended from the palette's tooltip colours, leaving everything else to
 * QProxyStyle.
 */
#include "design/ToolTipStyle.h"

#include "design/Fonts.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QToolTip>
#include <QWidget>

namespace VLDesign {

namespace {

// Tooltips are recognised by Qt's internal class name QTipLabel through inherits().
bool isToolTip(const QObject* object) { return object && object->inherits("QTipLabel"); }

// Tooltips are polished before they first show.
class EveryToolTip : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && isToolTip(watched)) {
            auto* tip = static_cast<QWidget*>(watched);
            if (tip->style() != ToolTipStyle::shared())
                tip->setStyle(ToolTipStyle::shared());
        }
        // Returning false lets the Polish event still reach the tooltip.
        return false;
    }
};

} // namespace

void ToolTipStyle::applyToEveryToolTip()
{
    // A QPointer becomes null once the filter is destroyed along with qApp; without an application
    // nothing is installed.
    static QPointer<EveryToolTip> filter;
    if (filter || !qApp)
        return;
    filter = new EveryToolTip(qApp);
    qApp->installEventFilter(filter);
    QToolTip::setFont(Font::vlCaption());
}

ToolTipStyle* ToolTipStyle::shared()
{
    static QPointer<ToolTipStyle> style;
    if (!style) {
        style = new ToolTipStyle;
        // Parented to the application so it is destroyed with it.
        style->setParent(qApp);
    }
    return style;
}

QColor ToolTipStyle::outline(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::ToolTipBase);
    const QColor text = palette.color(QPalette::ToolTipText);
    constexpr qreal textShare = 0.18;
    // Moves 18% from the base towards the text per channel: base 255, text 0 gives qRound(255 -
    // 45.9) = 209. The result is opaque.
    const auto mix = [](int b, int t) { return qRound(b + (t - b) * textShare); };
    return QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()));
}

void ToolTipStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    // Other primitives, and panels of widgets that are not tooltips, keep the base style.
    if (element != PE_PanelTipLabel || !isToolTip(widget))
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    painter->save();
    painter->fillRect(option->rect, option->palette.color(QPalette::ToolTipBase));
    painter->setPen(QPen(outline(option->palette), 1));
    // Shrunk by one pixel so the one-pixel pen stays inside the rectangle.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace VLDesign
