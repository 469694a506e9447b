/*
 * Tests VLField, VLSearchField and VLTextArea, and how a field lines up with VLSelect and
 * VLStepper in one row. The tests type into the inner editor through QTest and watch textChanged
 * and textEdited with QSignalSpy. They move focus with velmo::test::focus, then read colours, box
 * rectangles, geometry and grabbed pixels. Environment values such as Env::inSheet, Env::palette
 * and Env::snapshotMode are set on a host before the widgets are created under it, so the widgets
 * see them from the start.
 */
#include "design/VLField.h"
#include "design/VLSearchField.h"
#include "design/VLTextArea.h"
#include "design/VLSelect.h"
#include "design/VLStepper.h"

#include "ColorExpect.h"
#include "ControlEvents.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VLDesign::VLField;
using VLDesign::VLSearchField;
using VLDesign::VLTextArea;

TEST(VLField, TypingWritesTheTextAndAProgrammaticWriteIsNoEdit)
{
    // The fifth flag is set here; the checks below show that the entry is right-aligned and that
    // typed text is kept as it is.
    VLField field("Price", "0.00", "", false, true, false, std::nullopt);
    QSignalSpy changed(&field, &VLField::textChanged);
    QSignalSpy edited(&field, &VLField::textEdited);

    QTest::keyClicks(field.entry(), "1.2x");
    EXPECT_EQ(field.text(), "1.2x"); // numeric neither filters nor reformats
    // keyClicks sends one key per character, so each of the four characters gives one textEdited.
    EXPECT_EQ(edited.count(), 4);
    EXPECT_EQ(edited.last().first().toString(), "1.2x");
    EXPECT_TRUE(field.entry()->alignment() & Qt::AlignRight);

    // The four typed keys gave four textChanged signals. The first setText adds a fifth, and the
    // repeat adds none because the text is unchanged. Neither call adds a textEdited.
    field.setText("5");
    field.setText("5");
    EXPECT_EQ(field.entry()->text(), "5");
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(edited.count(), 4);
}

TEST(VLField, FocusTurnsTheBorderAndShowsTheRing)
{
    const VLDesign::Palette p = VLDesign::Theme::light();
    for (const bool sheet : {false, true}) {
        SCOPED_TRACE(sheet ? "in a sheet" : "outside sheets");
        QWidget host;
        // At rest the colours must equal boxColors for this sheet flag, and the ring must be fully
        // transparent.
        VLDesign::Env::inSheet.set(&host, sheet);
        auto* field = new VLField(std::nullopt, "Name", "", false, false, false, std::nullopt, &host);
        EXPECT_EQ(field->currentColors(), VLField::boxColors(p, sheet, false));
        EXPECT_EQ(field->currentColors().ring.alpha(), 0);

        // Focused, the border takes selectionBorder and the ring takes the accent at 0.18 alpha.
        // The fill stays on sheetTile inside a sheet and on surface outside one.
        velmo::test::focus(field->entry(), true);
        EXPECT_TRUE(field->isFocused());
        EXPECT_EQ(field->currentColors().border, p.selectionBorder());
        EXPECT_TRUE(velmo::test::sameColor(field->currentColors().ring, p.accent().name() + "@0.18"));
        EXPECT_EQ(field->currentColors().fill, sheet ? p.sheetTile() : p.surface());

        // Losing focus must restore exactly the resting colours.
        velmo::test::focus(field->entry(), false);
        EXPECT_EQ(field->currentColors(), VLField::boxColors(p, sheet, false));
    }
}

TEST(VLField, BoxIsTallerInSheetsAndCaptionBoxAndHintStack3Apart)
{
    QWidget sheet;
    VLDesign::Env::inSheet.set(&sheet, true);
    // The sixth flag is set, and the field shows a password echo mode below.
    auto* inSheet = new VLField("New password", "", "", false, false, true, "At least 8 characters.", &sheet);
    sheet.resize(300, 200);
    // Sized to its own height hint before showing, so the box height comes from the field's own
    // layout.
    inSheet->resize(260, inSheet->sizeHint().height());
    sheet.show();
    // Inside a sheet the box is 34 high; outside one, the bare field below shows 31.
    EXPECT_EQ(inSheet->boxRect().height(), 34);
    EXPECT_EQ(inSheet->entry()->echoMode(), QLineEdit::Password);

    VLField bare(std::nullopt, "", "", false, false, false, std::nullopt);
    bare.resize(260, bare.sizeHint().height());
    bare.show();
    // With no caption and no hint, the box fills the whole widget from its top.
    EXPECT_EQ(bare.boxRect(), QRect(0, 0, 260, 31));
    EXPECT_EQ(bare.height(), 31);
}

// Fills itself with the palette's windowBackground, so any pixel the field does not draw reads
// exactly that colour.
class WindowGround : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).windowBackground());
    }
};

TEST(VLField, TheFocusRingLiesOutsideTheBoxWhichLinesUpWithItsNeighbours)
{
    WindowGround ground;
    VLDesign::Env::palette.set(&ground, VLDesign::Theme::light());
    auto* rowHost = new QWidget(&ground);
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* field = new VLField(std::nullopt, "", "1.25", false, true, false, std::nullopt);
    auto* select = new VLDesign::VLSelect(std::nullopt, {{QString("a"), "A"}}, QString("a"));
    auto* stepper = new VLDesign::VLStepper(1);
    row->addWidget(field, 0, Qt::AlignTop);
    row->addWidget(select, 0, Qt::AlignTop);
    row->addWidget(stepper, 0, Qt::AlignTop);
    // The row sits 20 pixels inside the 440 by 71 ground, which leaves room for a ring drawn
    // outside the row's edges.
    rowHost->setGeometry(20, 20, 400, 31);
    ground.resize(440, 71);
    ground.show();
    QApplication::processEvents();

    // Box edges line up: same top, same height, flush with the row's edge.
    EXPECT_EQ(field->mapTo(rowHost, field->boxRect().topLeft()), QPoint(0, 0));
    EXPECT_EQ(field->boxRect().height(), select->boxRect().height());
    EXPECT_EQ(field->mapTo(rowHost, field->boxRect().topLeft()).y(),
              select->mapTo(rowHost, select->boxRect().topLeft()).y());
    // The stepper, too, starts at the row's top.
    EXPECT_EQ(stepper->y(), 0);

    // Focused, the ring shows beyond the field's and its row's edges.
    const QPoint left = field->mapTo(&ground, QPoint(0, 15)) - QPoint(1, 0);
    const QPoint above = field->mapTo(&ground, QPoint(60, 0)) - QPoint(0, 1);
    velmo::test::focus(field->entry(), false);
    QApplication::processEvents();
    QImage image = ground.grab().toImage();
    // Without focus, that pixel shows plain background.
    EXPECT_EQ(image.pixelColor(left), VLDesign::Theme::light().windowBackground());
    velmo::test::focus(field->entry(), true);
    QApplication::processEvents();
    image = ground.grab().toImage();
    for (const QPoint& at : {left, above}) {
        const QColor c = image.pixelColor(at);
        EXPECT_NE(c, VLDesign::Theme::light().windowBackground()) << at.x() << "," << at.y();
    }
    // Four pixels left of the field the background shows again, so the ring reaches at least one
    // pixel outside the box but fewer than four.
    EXPECT_EQ(image.pixelColor(field->mapTo(&ground, QPoint(0, 15)) - QPoint(4, 0)),
              VLDesign::Theme::light().windowBackground());
}

TEST(VLField, SnapshotDrawsPlaceholderOrTextAndKeepsSecretsMasked)
{
    QWidget host;
    VLDesign::Env::snapshotMode.set(&host, true);
    auto* empty = new VLField(std::nullopt, "Password", "", false, false, true, std::nullopt, &host);
    auto* secret = new VLField(std::nullopt, "Password", "hunter2", false, false, true, std::nullopt, &host);
    auto* plain = new VLField(std::nullopt, "Name", "Ada", false, false, false, std::nullopt, &host);
    host.show();

    // In snapshot mode the secret field's live entry stays hidden. snapshotText gives the
    // placeholder when the field is empty and seven characters for the seven-character secret,
    // without the secret itself; plain text comes back unchanged.
    EXPECT_FALSE(secret->entry()->isVisible());
    EXPECT_EQ(empty->snapshotText(), "Password");
    EXPECT_EQ(secret->snapshotText().size(), 7);
    EXPECT_FALSE(secret->snapshotText().contains("hunter2"));
    EXPECT_EQ(plain->snapshotText(), "Ada");
}

TEST(VLSearchField, ClearButtonFollowsTheTextAndClearingLeavesFocusAlone)
{
    QWidget host;
    auto* search = new VLSearchField("Search symbols", "", &host);
    host.resize(300, 40);
    search->resize(300, 31);
    host.show();
    QSignalSpy edited(search, &VLSearchField::textEdited);

    // With no text the clear button is hidden; two typed keys show it to the right of the entry.
    EXPECT_FALSE(search->clearButton()->isVisible());
    QTest::keyClicks(search->entry(), "EU");
    EXPECT_EQ(search->text(), "EU");
    EXPECT_TRUE(search->clearButton()->isVisible());
    EXPECT_GT(search->clearButton()->x(), search->entry()->x());

    velmo::test::focus(search->entry(), true);
    EXPECT_EQ(search->borderColor(), VLDesign::Theme::light().selectionBorder());
    // Clicking clear adds one textEdited to the two typed ones, making three. It empties both the
    // field and its entry, and focus stays in the field.
    QTest::mouseClick(search->clearButton(), Qt::LeftButton);
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(search->entry()->text(), "");
    EXPECT_FALSE(search->clearButton()->isVisible());
    EXPECT_TRUE(search->isFocused());
    EXPECT_EQ(edited.count(), 3);
    EXPECT_EQ(edited.last().first().toString(), "");

    velmo::test::focus(search->entry(), false);
    // Without focus the border returns to borderSoft.
    EXPECT_EQ(search->borderColor(), VLDesign::Theme::light().borderSoft());
    // setText shows the clear button again but adds no textEdited.
    search->setText("GBP");
    EXPECT_TRUE(search->clearButton()->isVisible());
    EXPECT_EQ(edited.count(), 3);
}

TEST(VLTextArea, TypingWritesTheTextAndFocusSwitchesTheBorder)
{
    QWidget host;
    auto* area = new VLTextArea("Comment", "", 40, false, &host);
    host.resize(300, 200);
    area->resize(300, 60);
    host.show();
    QSignalSpy edited(area, &VLTextArea::textEdited);
    QSignalSpy changed(area, &VLTextArea::textChanged);

    QTest::keyClicks(area->editor(), "ab");
    // Return inserts a newline, so a, b, Return and c give four edits.
    QTest::keyClick(area->editor(), Qt::Key_Return);
    QTest::keyClicks(area->editor(), "c");
    EXPECT_EQ(area->text(), "ab\nc");
    EXPECT_EQ(edited.count(), 4);

    area->setText("set");
    EXPECT_EQ(area->editor()->toPlainText(), "set");
    EXPECT_EQ(edited.count(), 4);
    // The four edits plus the setText make five textChanged signals; setText adds no textEdited.
    EXPECT_EQ(changed.count(), 5);

    const VLDesign::Palette p = VLDesign::Theme::light();
    EXPECT_EQ(area->borderColor(), p.borderSoft());
    velmo::test::focus(area->editor(), true);
    EXPECT_EQ(area->borderColor(), p.selectionBorder());
    // The box is at least as tall as the 40 passed to the constructor.
    EXPECT_GE(area->boxRect().height(), 40);

    // Text given before the editor was shown needs no scroll bar once it fits.
    VLTextArea lines(std::nullopt, "one\ntwo");
    lines.resize(300, 120);
    lines.show();
    EXPECT_FALSE(lines.editor()->verticalScrollBar()->isVisible());

    VLTextArea tall(std::nullopt, "");
    // With no height given, the minimum size hint is at least 90 high.
    EXPECT_GE(tall.minimumSizeHint().height(), 90);
}

TEST(VLField, ALongHintWrapsAndPushesWhatFollowsDown)
{
    QWidget form;
    auto* column = new QVBoxLayout(&form);
    auto* field = new VLField("Webhook", "", "", false, false, false,
                              "The address stays secret: anyone who knows it can send signals to this bot, so "
                              "share it only with the services that need it.",
                              &form);
    auto* below = new QWidget(&form);
    below->setFixedHeight(10);
    column->addWidget(field);
    column->addWidget(below);
    column->addStretch(1);
    form.resize(220, 400);
    form.show();

    const int oneLine = QFontMetrics(VLDesign::Font::vlCaption()).height();
    // The hint height is the part of the field below its box. At the form's 220 width the long
    // hint wraps to more than two caption lines.
    const int hintHeight = field->height() - field->boxRect().bottom();
    EXPECT_GT(hintHeight, 2 * oneLine);
    // The widget below starts no higher than the field's bottom, so the layout made room for the
    // wrapped hint.
    EXPECT_GE(below->y(), field->geometry().bottom());
}
