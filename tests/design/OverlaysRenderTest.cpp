// Sheets presented over a window, stacked, with a toast: painted in light and
// dark, and written to $VELMO_PNG_DIR (overlays-light.png, overlays-dark.png)
// when it is set, so the drawing can be looked at.
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/ToastCenter.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLModal.h"
#include "design/VLScrim.h"
#include "design/VLSwitchRow.h"
#include "design/VLToastLayer.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// Window body that fills itself with the palette's window background and then an inset panel 20 px
// in from each edge, so the corner pixel at (5, 5) shows plain windowBackground until a scrim dims
// it.
class OverlayWindowContent : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Env::palette(this) reads the palette set on this window with Env::palette.set, so each
        // loop pass paints in that pass's theme.
        const Palette p = Env::palette(this);
        painter.fillRect(rect(), p.windowBackground());
        painter.fillRect(rect().adjusted(20, 20, -20, -20), p.panel());
    }
};

TEST(OverlaysRender, StackedSheetsAndAToast)
{
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        OverlayWindowContent window;
        Env::palette.set(&window, palette);
        window.resize(1000, 760);
        ToastCenter center;
        // The layer is not kept in a variable; the toast requested later through center is
        // expected to be drawn over the window by it.
        new VLToastLayer(&center, &window);

        QList<QWidget*> body;
        auto* text = new QLabel("Closes at the market price.");
        text->setTextFormat(Qt::PlainText);
        body.append(text);
        body.append(new VLSwitchRow("Confirm every close", QString("Asks before each close."), true));
        body.append(new VLButton("Wide action", std::nullopt, VLTone::quiet, true, true, {}));
        auto* modal = new VLModal("Position #40215 · XAUUSD", 460, {}, body,
                                  {new VLButton("Cancel", std::nullopt, VLTone::quiet, false, true, {}),
                                   new VLButton("Close position", std::nullopt, VLTone::danger, false, true, {})});
        // The first sheet is presented alone and its picture is saved before the second sheet goes
        // on top, so the single modal is recorded too.
        VLScrim::present(&window, modal);
        window.show();
        // Lets the show and the presentation lay out and paint before grab() reads the window.
        QApplication::processEvents();
        QImage image = window.grab().toImage();
        EXPECT_TRUE(velmo::test::savePicture(image, palette.isDark() ? "modal-dark.png" : "modal-light.png"));
        auto* sheet = new VLConfirmSheet("Close position?", "The position closes at the market price.", {}, "Close",
                                         false, {}, {});
        // A second presentation over the first adds a second scrim. Together with the toast below,
        // this is the stacked picture that is checked and saved.
        VLScrim::present(&window, sheet);
        center.show("Order placed", VLToast::Tone::info);
        QApplication::processEvents();
        image = window.grab().toImage();
        // Two scrims dim the corner twice.
        EXPECT_LT(image.pixelColor(5, 5).lightness(), palette.windowBackground().lightness());
        EXPECT_TRUE(velmo::test::savePicture(image, palette.isDark() ? "overlays-dark.png" : "overlays-light.png"));
    }
}

} // namespace
