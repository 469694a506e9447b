#pragma once
// Tooltips in the kit's caption font, on the tooltip colours of the
// application's palette, outlined by their text colour faded into their
// background instead of the base style's hard frame. Qt still places, times
// and sizes them.
#include <QProxyStyle>

namespace VLDesign {

class ToolTipStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Gives every tooltip the application shows from now on the look. Needs
    // the application (and its fonts).
    static void applyToEveryToolTip();
    static ToolTipStyle* shared();

    // The outline of a tooltip drawn with `palette`.
    static QColor outline(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    ToolTipStyle() = default;
};

} // namespace VLDesign
