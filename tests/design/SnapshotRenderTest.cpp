// The gallery and a presented sheet of controls drawn at scale 2 in light and
// dark, each with a menu open and a button held down. With VELMO_PNG_DIR set
// the pictures are written there (gallery-open-{light,dark}.png,
// sheet-open-{light,dark}.png) for a person to look at.
#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/MenuOverlay.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLDesignGallery.h"
#include "design/VLField.h"
#include "design/VLModal.h"
#include "design/VLScrim.h"
#include "design/VLSelect.h"
#include "design/VLStepper.h"
#include "design/VLSwitchRow.h"
#include "design/detail/MenuPopup.h"
#include "design/WholeGallery.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// Every picture is drawn at twice the logical size, so one logical point covers two image pixels
// each way; pixelAt relies on the same factor.
constexpr qreal scale = 2;

// `base` drawn at scale 2, with the open `menu` laid over it where it is.
QImage renderWithMenu(QWidget* base, QWidget* menu)
{
    // The base is rendered with its window background and children; a null or hidden menu leaves
    // this picture as it is.
    QImage image = velmo::test::renderPicture(*base, Qt::transparent, {},
                                              QWidget::DrawWindowBackground | QWidget::DrawChildren, scale);
    if (menu && menu->isVisible()) {
        QPainter painter(&image);
        // The offset is the menu's global top-left minus the base's, so the menu lands where it
        // sits over the base: a base at (100, 100) and a menu at (150, 300) give (50, 200).
        // Without DrawWindowBackground, only what the menu and its children paint is laid on.
        menu->render(&painter, menu->mapToGlobal(QPoint(0, 0)) - base->mapToGlobal(QPoint(0, 0)), QRegion(),
                     QWidget::DrawChildren);
    }
    return image;
}

// Converts a logical point to image pixels by the scale, so (10, 5) reads pixel (20, 10).
QColor pixelAt(const QImage& image, QPoint logical)
{
    return image.pixelColor(logical * scale);
}

// A bare window that fills itself with the window background of the palette set on it through Env,
// so the presented sheet lies over a themed surface.
class WindowContent : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Env::palette(this).windowBackground());
    }
};

TEST(SnapshotRender, GalleryWithAnOpenMenuAndAHeldButton)
{
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        // Labels any failure inside the loop with the palette it happened under.
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        VLDesignGallery gallery;
        velmo::test::showWholeGallery(gallery, palette);

        // Keeps the first primary-toned button in findChildren order; the !held guard stops later
        // ones from replacing it.
        VLButton* held = nullptr;
        for (VLButton* button : gallery.findChildren<VLButton*>())
            if (!held && button->tone() == VLTone::primary)
                held = button;
        ASSERT_NE(held, nullptr);
        // Pressing at the centre without releasing leaves the button drawn in its held state for
        // the picture.
        QTest::mousePress(held, Qt::LeftButton, {}, held->rect().center());
        ASSERT_TRUE(held->isDown());

        // Snapshot mode opens no menu on a click; the picture opens it itself.
        auto* select = gallery.findChild<VLSelect*>("select");
        ASSERT_NE(select, nullptr);
        // Opens the menu 3 px below the box's bottom-left corner and as wide as the box; index 2
        // then marks the third row as current.
        select->menu()->popup(select->mapToGlobal(select->boxRect().bottomLeft() + QPoint(0, 3)),
                              select->boxRect().width());
        select->menu()->setCurrentIndex(2);
        ASSERT_TRUE(select->menu()->isVisible());

        const QImage image = renderWithMenu(&gallery, select->menu());
        // The menu's top-left in the gallery's logical coordinates, found the same way
        // renderWithMenu places it.
        const QPoint menuAt = select->menu()->mapToGlobal(QPoint(0, 0)) - gallery.mapToGlobal(QPoint(0, 0));
        // Probes 3 px inside the menu's right edge, one row height below y = 3, and expects the
        // panel colour there in both themes.
        EXPECT_EQ(pixelAt(image, menuAt + QPoint(select->menu()->width() - 3, 3 + detail::MenuPopup::rowHeight)),
                  palette.panel());
        EXPECT_TRUE(
            velmo::test::savePicture(image, palette.isDark() ? "gallery-open-dark.png" : "gallery-open-light.png"));
        // Releasing at a point outside the button ends the hold away from it, and the menu is
        // closed so nothing carries into the next palette's pass.
        QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(-5, -5));
        select->menu()->close();
    }
}

TEST(SnapshotRender, PresentedSheetWithAnOpenFieldMenu)
{
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        WindowContent window;
        // Setting the palette on the window lets WindowContent's paint read it back through
        // Env::palette.
        Env::palette.set(&window, palette);
        window.resize(720, 640);
        window.show();

        // Three options with "live" preselected, which is why the opened menu reports checked
        // index 1 (demo is 0).
        auto* server = new FieldSelect({{"demo", "Velmo-Demo"}, {"live", "Velmo-Live"}, {"p&l", "P&L Server"}},
                                       "live", "Select a server", 34, 11, 13, 12, std::nullopt, std::nullopt);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        rowLayout->addWidget(new VLField(QString("Price"), "0.00", "2318.40", false, true, false, std::nullopt), 1,
                             Qt::AlignBottom);
        rowLayout->addWidget(new VLSelect(QString("Timeframe"), {{QString("M15"), "M15"}, {QString("H1"), "H1"}},
                                          QString("M15")),
                             1, Qt::AlignBottom);
        rowLayout->addWidget(new VLStepper(0.1, 0.01, 0.01, 100, "%.2f"), 0, Qt::AlignBottom);
        auto* saveButton = new VLButton("Save", std::nullopt, VLTone::primary, false, true, {});
        auto* modal = new VLModal(
            "Account 8812 · 1,024.50 USD", 480, {},
            {server, row,
             new VLField(QString("Webhook"), "https://", "", false, false, true, QString("Kept in the keychain.")),
             new VLSwitchRow("One-click trading", QString("Orders go at once, without a ticket."), true)},
            {new VLButton("Cancel", std::nullopt, VLTone::quiet, false, true, {}), saveButton});
        VLScrim::present(&window, modal);
        // Layout requests travel up the tree one posted event at a time.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();

        // Here a click on the field's overlay is enough to open its menu.
        QTest::mouseClick(server->overlay(), Qt::LeftButton, {}, QPoint(40, 17));
        detail::MenuPopup* menu = server->overlay()->menu();
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->checkedIndex(), 1);
        // Held down as a press would (a press now would go to the open menu).
        saveButton->setDown(true);

        const QImage image = renderWithMenu(&window, menu);
        EXPECT_TRUE(velmo::test::savePicture(image, palette.isDark() ? "sheet-open-dark.png" : "sheet-open-light.png"));
        // A point half way across the modal and 8 px below its top, mapped into window coordinates
        // to match the picture's origin.
        const QPoint inCard = modal->mapTo(&window, QPoint(modal->width() / 2, 8));
        EXPECT_EQ(pixelAt(image, inCard), palette.sheetFill());
        saveButton->setDown(false);
        menu->close();
    }
}

} // namespace
