// Renders every control of this group in its looks (light, dark, in a sheet,
// snapshot mode) and writes the images to $VELMO_PNG_DIR when it is set, so
// the drawing can be looked at; without it the test still paints them all.
#include "design/FieldSelect.h"
#include "design/VLField.h"
#include "design/VLIconButton.h"
#include "design/VLSearchField.h"
#include "design/VLSegmented.h"
#include "design/VLSelect.h"
#include "design/VLStepper.h"
#include "design/VLSwitch.h"
#include "design/VLSwitchRow.h"
#include "design/VLTextArea.h"
#include "design/WebSegmented.h"

#include "ControlEvents.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "support/Pictures.h"

#include <QBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// A panel painted in the window background of the palette in force.
class Panel : public QWidget {
protected:
    // Fills with sheetFill inside a sheet and windowBackground otherwise, so the controls are
    // drawn over the surface they would sit on.
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), inSheet(this) ? Env::palette(this).sheetFill()
                                                      : Env::palette(this).windowBackground());
    }
    static bool inSheet(const QWidget* w) { return Env::inSheet(w); }
};

// Lays the widgets out left to right 8 px apart; the trailing stretch keeps them at their natural
// widths. The box has no parent until a layout adopts it.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch(1);
    return box;
}

// Environment values go on the panel before the children are added, so every control is created
// and shown under that palette, sheet and snapshot setting.
std::unique_ptr<Panel> buildPanel(const Palette& palette, bool sheet, bool snapshot)
{
    auto panel = std::make_unique<Panel>();
    Env::palette.set(panel.get(), palette);
    Env::inSheet.set(panel.get(), sheet);
    Env::snapshotMode.set(panel.get(), snapshot);
    auto* column = new QVBoxLayout(panel.get());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Kept in a variable so a hover can be sent to it once the panel is shown.
    auto* hovered = new VLIconButton(VLIcon::Name::settings, "Settings", false, 26, false, {});
    auto* bareHovered = new VLIconButton(VLIcon::Name::stop, "Stop", false, 18, true, {});
    column->addWidget(row({new VLIconButton(VLIcon::Name::webhook, "Webhook address", false, 26, false, {}),
                           hovered, new VLIconButton(VLIcon::Name::chart, "Chart", true, 26, false, {}),
                           new VLIconButton(VLIcon::Name::play, "Start", false, 18, true, {}), bareHovered,
                           new VLIconButton(VLIcon::Name::stop, "Stop", true, 18, true, {})}));
    column->addWidget(row({new VLSegmented({{0, "All"}, {1, "Trades"}, {2, "Errors"}}, 1)}));
    column->addWidget(new WebSegmented({{0, "Limit"}, {1, "Stop"}}, 0));
    column->addWidget(new FieldSelect({{"d", "Velmo-Demo"}, {"l", "Velmo-Live"}}, "l", "Select a server", 34, 11, 13,
                                      12, std::nullopt, std::nullopt));
    // The selected key is empty, so no option is chosen.
    column->addWidget(new FieldSelect({{"d", "Velmo-Demo"}}, "", "Select a server", 34, 11, 13, 12, std::nullopt,
                                      std::nullopt));
    column->addWidget(new VLSelect("Timeframe", {{"M1", "1 minute"}, {"H1", "1 hour"}}, "H1"));
    auto* focused = new VLField("Price", "0.00", "1.23456", false, true, false, std::nullopt);
    column->addWidget(row({new VLField("Name", "Bot name", "", false, false, false, "Shown in the journal."),
                           focused}));
    column->addWidget(row({new VLField("Password", "", "secret", false, false, true, std::nullopt),
                           new VLField("Code", "", "let x = 1", true, false, false, std::nullopt)}));
    auto* searchFocused = new VLSearchField("Search", "EURUSD");
    column->addWidget(row({new VLSearchField("Search symbols", ""), searchFocused}));
    column->addWidget(new VLTextArea("Notes", "First line\nSecond line", 60, false));
    column->addWidget(row({new VLSwitch(false), new VLSwitch(true), new VLStepper(1.5)}));
    column->addWidget(new VLSwitchRow("One-click trading",
                                      "Orders are sent at once, without a confirmation sheet. This line wraps "
                                      "onto more than one line when the row is narrow.",
                                      true));
    // The width is fixed at 460, and the height comes from the size hint once all rows are in
    // place.
    panel->resize(460, panel->sizeHint().height());
    // Shown before the events are sent, since the offscreen platform makes no enter, leave or
    // focus changes of its own.
    panel->show();
    velmo::test::hover(hovered, true);
    velmo::test::hover(bareHovered, true);
    // In snapshot mode the fields are left unfocused.
    if (!snapshot) {
        velmo::test::focus(focused->entry(), true);
        velmo::test::focus(searchFocused->entry(), true);
    }
    return panel;
}

} // namespace

TEST(ControlsRender, EveryLookPaints)
{
    struct Look {
        const char* name;
        const Palette& palette;
        bool sheet;
        bool snapshot;
    };
    const Look looks[] = {
        {"controls-light", Theme::light(), false, false},
        {"controls-dark", Theme::dark(), false, false},
        {"controls-sheet-light", Theme::light(), true, false},
        {"controls-snapshot-dark", Theme::dark(), false, true},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        // Each look builds its own panel, which is destroyed at the end of the iteration.
        const auto panel = buildPanel(look.palette, look.sheet, look.snapshot);
        const QImage image = panel->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The test asserts that savePicture returns true for every look, whether or not
        // $VELMO_PNG_DIR is set.
        EXPECT_TRUE(velmo::test::savePicture(image, QString(look.name) + ".png"));
    }
}
