#pragma once
// The design module's full-window backdrop: the palette's backdrop base under
// three soft glows, drawn behind translucent glass panels.
#include <QWidget>

#include "design/Palette.h"

namespace VLDesign {

class VLBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit VLBackdrop(QWidget* parent = nullptr);

    // Paints the backdrop of `colors` over `area`; nothing for an empty area.
    static void paint(QPainter& painter, const QRectF& area, const Palette::Backdrop& colors);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace VLDesign
