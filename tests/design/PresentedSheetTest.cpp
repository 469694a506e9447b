// Every control built outside any sheet, then moved into a modal that is
// presented on a dark or a light window: each one must take the sheet's and
// the window's values, and give them up again when moved back out.
#include "ColorExpect.h"

#include "design/EmptyState.h"
#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/Fonts.h"
#include "design/PanelHeader.h"
#include "design/Theme.h"
#include "design/VLBadge.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLIconButton.h"
#include "design/VLModal.h"
#include "design/VLScrim.h"
#include "design/VLSearchField.h"
#include "design/VLSegmented.h"
#include "design/VLSelect.h"
#include "design/VLStatusDot.h"
#include "design/VLStepper.h"
#include "design/VLSwitchRow.h"
#include "design/VLTextArea.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// Label colours are read from the widget's QPalette WindowText role, which is where these checks
// expect the controls to put them.
QColor textColor(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// Returns the first QLabel among root's descendants whose text matches exactly, or nullptr if
// there is none.
QLabel* label(const QWidget* root, const QString& text)
{
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text)
            return l;
    return nullptr;
}

// One of each control, in a plain column made before any sheet exists.
struct Controls {
    // Every control goes into column's layout, which makes it a child of column. Reparenting
    // column alone then moves the whole set in or out of a sheet.
    Controls()
    {
        column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        button = new VLButton("Save", std::nullopt, VLTone::quiet, false, true, {});
        iconButton = new VLIconButton(VLIcon::Name::copy, "Copy", false, 26, false, {});
        segmented = new VLSegmented({{QString("a"), "One"}, {QString("b"), "Two"}}, QString("a"));
        fieldSelect = new FieldSelect({{"m1", "M1"}, {"m5", "M5"}}, "m5", "Pick", 34, 11, 13, 12, std::nullopt,
                                      std::nullopt);
        field = new VLField(QString("Price"), "0.00", "1.25", false, true, false, QString("At the market"));
        textArea = new VLTextArea(QString("Notes"), "text");
        select = new VLSelect(QString("Timeframe"), {{QString("M1"), "M1"}, {QString("M5"), "M5"}}, QString("M5"));
        search = new VLSearchField("Search", "eur");
        switchRow = new VLSwitchRow("One-click trading", QString("Orders go at once"), true);
        stepper = new VLStepper(1.5);
        badge = new VLBadge("DEMO", VLBadge::Tone::demo);
        dot = new VLStatusDot(VLStatusDot::State::running);
        empty = new EmptyState(VLIcon::Name::bot, "No bots", "Deploy one", EmptyState::Action{"Deploy", {}});
        header = new PanelHeader("Positions", nullptr);
        for (QWidget* w : std::initializer_list<QWidget*>{button, iconButton, segmented, fieldSelect, field, textArea,
                                                          select, search, switchRow, stepper, badge, dot, empty,
                                                          header})
            layout->addWidget(w);
    }

    // What the controls show, against `palette` and the in-sheet flag.
    void expectLooks(const Palette& palette, bool inSheet) const
    {
        SCOPED_TRACE(inSheet ? "in a sheet" : "outside a sheet");
        const int box = inSheet ? 34 : 31;
        EXPECT_EQ(button->height(), inSheet ? 36 : 26);
        // The expected colours come from the same static colour functions, given the palette and
        // the in-sheet flag. This checks that the control used the right inputs, not any fixed
        // colour.
        EXPECT_EQ(button->currentColors(), VLButton::colors(VLTone::quiet, palette, inSheet, false));
        EXPECT_EQ(field->boxRect().height(), box);
        EXPECT_EQ(field->currentColors(), VLField::boxColors(palette, inSheet, false));
        EXPECT_EQ(field->entry()->palette().color(QPalette::Text), palette.text());
        EXPECT_EQ(textColor(label(field, "Price")), palette.muted());
        EXPECT_EQ(textColor(label(field, "At the market")), palette.textQuiet());
        EXPECT_EQ(select->boxRect().height(), box);
        EXPECT_EQ(textColor(label(select, "Timeframe")), palette.muted());
        EXPECT_EQ(textArea->editor()->palette().color(QPalette::Text), palette.text());
        EXPECT_EQ(textColor(label(textArea, "Notes")), palette.muted());
        EXPECT_EQ(search->entry()->palette().color(QPalette::Text), palette.text());
        // The FieldSelect fill is sheetTile both inside and outside a sheet.
        EXPECT_EQ(fieldSelect->fillColor(), palette.sheetTile());
        EXPECT_EQ(textColor(switchRow->titleLabel()), inSheet ? palette.text() : palette.textSecondary());
        EXPECT_DOUBLE_EQ(Font::points(switchRow->titleLabel()->font()), inSheet ? 13 : 12.5);
        EXPECT_EQ(textColor(switchRow->detailLabel()), palette.muted());
        EXPECT_EQ(textColor(empty->titleLabel()), palette.textSecondary());
        EXPECT_EQ(textColor(empty->detailLabel()), palette.muted());
        const auto* emptyButton = empty->findChild<VLButton*>();
        ASSERT_NE(emptyButton, nullptr);
        EXPECT_EQ(emptyButton->height(), inSheet ? 36 : 26);
        EXPECT_EQ(textColor(label(header, "Positions")), palette.textSecondary());
        // Every descendant, including inner parts of composite controls, must report the same Env
        // palette. This catches any subtree that has not been reached by the change.
        for (const QWidget* w : column->findChildren<QWidget*>())
            EXPECT_EQ(Env::palette(w), palette) << w->metaObject()->className();
    }

    QWidget* column;
    VLButton* button;
    VLIconButton* iconButton;
    VLSegmented* segmented;
    FieldSelect* fieldSelect;
    VLField* field;
    VLTextArea* textArea;
    VLSelect* select;
    VLSearchField* search;
    VLSwitchRow* switchRow;
    VLStepper* stepper;
    VLBadge* badge;
    VLStatusDot* dot;
    EmptyState* empty;
    PanelHeader* header;
};

TEST(PresentedSheet, EveryControlTakesTheSheetAndTheWindowValues)
{
    // Both window themes are tried, so a control that keeps the default light palette is caught on
    // the dark pass.
    for (const Palette& palette : {Theme::dark(), Theme::light()}) {
        SCOPED_TRACE(palette.isDark() ? "dark window" : "light window");
        QWidget window;
        Env::palette.set(&window, palette);
        window.resize(900, 1000);
        window.show();

        Controls controls;
        // Before the column has any parent it reads the default palette, which equals the light
        // theme, and is not in a sheet.
        controls.expectLooks(Theme::light(), false);
        // The column becomes the modal's body; presenting the modal on the window is what gives
        // the column both the window's palette and the in-sheet flag.
        auto* modal = new VLModal("Every control", 460, {}, {controls.column}, {});
        VLScrim::present(&window, modal);
        QApplication::processEvents();
        controls.expectLooks(palette, true);

        // Moved out of the sheet onto the window itself: the plain looks again.
        controls.column->setParent(&window);
        // A widget given a new parent is hidden until show() is called, so the column is shown
        // again before it is checked.
        controls.column->show();
        QApplication::processEvents();
        controls.expectLooks(palette, false);

        // A change of the window's palette reaches the moved subtree too.
        const Palette other = palette.isDark() ? Theme::light() : Theme::dark();
        Env::palette.set(&window, other);
        QApplication::processEvents();
        controls.expectLooks(other, false);
    }
}

// The field sits two levels below outer, so moving outer into a sheet must reach a grandchild and
// not only direct children.
TEST(PresentedSheet, AGrandchildMovedWithItsContainerRefreshes)
{
    QWidget sheet;
    // A plain QWidget becomes a sheet just by having Env::inSheet set on it; no modal is needed.
    Env::inSheet.set(&sheet, true);
    QWidget outer;
    auto* inner = new QWidget(&outer);
    auto* field = new VLField(std::nullopt, "", "", false, false, false, std::nullopt, inner);
    (void)new QVBoxLayout(inner);
    inner->layout()->addWidget(field);
    // Before layout boxRect may still be 0. That case is counted as 31, so this only requires that
    // the field did not already have the 34 of a sheet.
    EXPECT_EQ(field->boxRect().height() == 0 ? 31 : field->boxRect().height(), 31);
    outer.setParent(&sheet);
    sheet.show();
    QApplication::processEvents();
    // After outer is moved under the sheet and shown, the grandchild's box has grown to the
    // in-sheet 34.
    EXPECT_EQ(field->boxRect().height(), 34);
}

} // namespace
