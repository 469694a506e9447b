// First: the bundle writer names a field `slots`, which Qt's headers make a keyword.
#include "scripting/ScriptingTestSupport.h"

#include "chart/model/ChartViewModel.h"
#include "chart/sheets/IndicatorSettingsSheet.h"
#include "design/OneLineLabel.h"
#include "design/PlainToolTip.h"
#include "design/VLField.h"
#include "design/VLStepper.h"
#include "design/VLSwitch.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::chart;
using namespace velmo::test;

namespace {

// The id under which the test bundle is served and which every script target names; it equals the
// "ind-a" passed to serve.
const QString kID = QStringLiteral("ind-a");

// Builds on ScriptingTest, whose defaults, library, serve, refresh and closeAndSpread the tests
// use, and adds a chart model.
class IndicatorSettingsSheetTest : public ScriptingTest {
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        // Each test gets a fresh ChartViewModel built from the fixture's defaults, after the base
        // set-up has run.
        chart = std::make_unique<ChartViewModel>(*defaults);
    }

    // Builds a sheet on this fixture's chart and library, with a callback that does nothing.
    std::unique_ptr<IndicatorSettingsSheet> sheet(IndicatorSettingsTarget target)
    {
        return std::make_unique<IndicatorSettingsSheet>(*chart, *library, std::move(target), [] {});
    }

    // Declares five inputs, one per control kind: an int bounded 2 to 50, a float, a bool, a
    // colour, and a string with a hint. It serves them as "Alpha", switches the indicator on,
    // refreshes, and asserts that all five were read.
    void openScript()
    {
        Indicator indicator = closeAndSpread();
        indicator.spec.schema = R"({"inputs":[)"
                                R"({"name":"length","type":"int","default":14,"min":2,"max":50},)"
                                R"({"name":"factor","type":"float","default":1.5},)"
                                R"({"name":"show","type":"bool","default":true},)"
                                R"({"name":"tint","type":"color","default":"#3d7bf5ff"},)"
                                R"({"name":"label","type":"string","default":"x","hint":"Shown on the chart"}]})";
        serve("ind-a", "Alpha", indicator.bytes());
        library->setOn(kID, true);
        refresh();
        ASSERT_EQ(library->schemas().value(kID).size(), 5u);
    }

    std::unique_ptr<ChartViewModel> chart;
};

// Gathers the text of each QLabel under the card that is not marked hidden, however deep it sits.
QStringList labels(QWidget* card)
{
    QStringList out;
    for (QLabel* label : card->findChildren<QLabel*>())
        if (!label->isHidden())
            out << label->text();
    return out;
}

} // namespace

// The stepper is found by its row label. From 499 the first press reaches the top of 500 and the
// second stays there; the stepper text follows the model.
TEST_F(IndicatorSettingsSheetTest, StepperPressesReachTheChartAndStayInRange)
{
    IndicatorSettings s = chart->indicators();
    s.smaPeriod = 499;
    chart->setIndicators(s);
    auto sheet = this->sheet(IndicatorSettingsTarget::builtIn("sma"));
    EXPECT_EQ(sheet->title(), QString::fromUtf8("SMA \u00B7 Settings"));
    auto* stepper = sheet->card()->findChild<VLDesign::VLStepper*>("Period");
    ASSERT_NE(stepper, nullptr);
    stepper->increment();
    EXPECT_EQ(chart->indicators().smaPeriod, 500);
    stepper->increment();
    EXPECT_EQ(chart->indicators().smaPeriod, 500);
    EXPECT_EQ(stepper->text(), "500");
}

// Reset restores only the macd parameters and removes only the macd entry from the colour map.
// macdOn, rsiPeriod and the ema colour stay.
TEST_F(IndicatorSettingsSheetTest, ResetRestoresParametersAndDropsTheColour)
{
    IndicatorSettings s = chart->indicators();
    s.macdOn = true;
    s.macdFast = 5;
    s.macdSlow = 35;
    s.macdSignal = 5;
    s.rsiPeriod = 30;
    chart->setIndicators(s);
    chart->setIndicatorColors({{"macd", 0xFF0000}, {"ema", 0x00FF00}});
    auto sheet = this->sheet(IndicatorSettingsTarget::builtIn("macd"));
    sheet->reset();
    EXPECT_EQ(chart->indicators().macdFast, 12);
    EXPECT_EQ(chart->indicators().macdSlow, 26);
    EXPECT_EQ(chart->indicators().macdSignal, 9);
    EXPECT_TRUE(chart->indicators().macdOn);
    EXPECT_EQ(chart->indicators().rsiPeriod, 30);
    EXPECT_FALSE(chart->indicatorColors().contains("macd"));
    EXPECT_TRUE(chart->indicatorColors().contains("ema"));
}

// The well starts at ema's default colour. A pick stores the RGB value without alpha (alpha 100 is
// dropped), and reset removes the entry so the well shows the default again.
TEST_F(IndicatorSettingsSheetTest, StyleTabPicksAndResetsTheLineColour)
{
    auto sheet = this->sheet(IndicatorSettingsTarget::builtIn("ema"));
    sheet->setTab("style");
    auto* well = sheet->card()->findChild<ColourWell*>("Line Colour");
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(sheetrules::hexOf(well->colour()), 0x8E7BFFu);
    well->pick(QColor(255, 0, 0, 100));
    EXPECT_EQ(chart->indicatorColors().value("ema"), 0xFF0000u);
    sheet->reset();
    EXPECT_FALSE(chart->indicatorColors().contains("ema"));
    EXPECT_EQ(sheetrules::hexOf(well->colour()), 0x8E7BFFu);

    // Volume gets no colour well, only its style note.
    auto vol = this->sheet(IndicatorSettingsTarget::builtIn("vol"));
    vol->setTab("style");
    EXPECT_EQ(vol->card()->findChildren<ColourWell*>().size(), 0);
    EXPECT_TRUE(labels(vol->card()).contains("Volume bars use the chart's bar colours, set in Chart Colours."));
}

// This sheet is made before the bundle is served, so it shows the fallback title and the no-inputs
// note.
TEST_F(IndicatorSettingsSheetTest, ScriptInputsWriteTheLibrary)
{
    auto unknown = this->sheet(IndicatorSettingsTarget::vesk(kID));
    EXPECT_EQ(unknown->title(), QString::fromUtf8("Indicator \u00B7 Settings"));
    EXPECT_TRUE(labels(unknown->card()).contains("This indicator has no inputs."));

    // After serving, a new sheet takes the bundle's name "Alpha" for its title.
    openScript();
    auto sheet = this->sheet(IndicatorSettingsTarget::vesk(kID));
    EXPECT_EQ(sheet->title(), QString::fromUtf8("Alpha \u00B7 Settings"));
    // The unknown sheet picked up the declaration without reopening.
    EXPECT_NE(unknown->card()->findChild<VLDesign::VLField*>("length"), nullptr);

    auto* length = sheet->card()->findChild<VLDesign::VLField*>("length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->text(), "14");
    // The field is cleared before typing so that the keys replace "14".
    length->entry()->setFocus();
    // Typing "1" waits (below the minimum of 2); "15" commits.
    QTest::keyClicks(length->entry(), "");
    length->entry()->setText(QString());
    // "1" is below the minimum, so 14 stays stored. "15" commits. "150" is above 50 and is not
    // committed, so 15 stays.
    QTest::keyClick(length->entry(), Qt::Key_1);
    EXPECT_EQ(library->inputValue(kID, "length"), VeskJson(14));
    QTest::keyClick(length->entry(), Qt::Key_5);
    EXPECT_EQ(library->inputValue(kID, "length"), VeskJson(15));
    QTest::keyClick(length->entry(), Qt::Key_0);
    EXPECT_EQ(library->inputValue(kID, "length"), VeskJson(15));
    // Finishing the edit clamps the pending 150 to 50 and rewrites the field text.
    emit length->entry()->editingFinished();
    EXPECT_EQ(library->inputValue(kID, "length"), VeskJson(50));
    EXPECT_EQ(length->text(), "50");

    auto* show = sheet->card()->findChild<VLDesign::VLSwitch*>("show");
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isOn());

    auto* tint = sheet->card()->findChild<ColourWell*>("tint");
    ASSERT_NE(tint, nullptr);
    // The colour is stored in colourInputText's form, with alpha.
    tint->pick(QColor(255, 0, 0));
    EXPECT_EQ(library->inputValue(kID, "tint"), VeskJson("#ff0000ff"));

    auto* label = sheet->card()->findChild<VLDesign::VLField*>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "x");
    EXPECT_TRUE(labels(sheet->card()).contains("Shown on the chart"));

    // Reset restores the declared default both in the library and in the field.
    sheet->reset();
    EXPECT_EQ(library->inputValue(kID, "length"), VeskJson(14));
    EXPECT_EQ(length->text(), "14");
}

// Closing the sheet's window moves the keyboard out of a number field still
// being typed in: when the sheet is the window, the field's editing ends after
// the sheet's own state is gone, and must not reach it. Whatever is stored
// stays in the input's range.
TEST_F(IndicatorSettingsSheetTest, ClosingTheWindowWithAFieldBeingTypedInIsQuiet)
{
    // Runs once with the sheet as its own window and once with it as a child of a host widget.
    openScript();
    for (const bool asWindow : {true, false}) {
        SCOPED_TRACE(asWindow ? "the sheet is the window" : "the sheet sits in a window");
        // Each pass starts from 14 so that both passes see the same stored value.
        library->setInput(kID, "length", VeskJson(14));
        auto host = std::make_unique<QWidget>();
        IndicatorSettingsSheet* sheet = nullptr;
        std::unique_ptr<IndicatorSettingsSheet> own = this->sheet(IndicatorSettingsTarget::vesk(kID));
        QWidget* window = own.get();
        if (!asWindow) {
            // After release the host owns the sheet through its parent, so destroying the host
            // destroys the sheet.
            sheet = own.release();
            sheet->setParent(host.get());
            window = host.get();
        } else {
            sheet = own.get();
        }
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto* length = sheet->card()->findChild<VLDesign::VLField*>("length");
        ASSERT_NE(length, nullptr);
        length->entry()->setFocus();
        ASSERT_TRUE(length->entry()->hasFocus());
        // With all text selected, the single key replaces "14" with "1".
        length->entry()->selectAll();
        // Below the minimum: it waits for Return or the keyboard to leave.
        QTest::keyClick(length->entry(), Qt::Key_1);
        EXPECT_EQ(library->inputValue(kID, "length"), VeskJson(14));
        // Destroys the sheet, when it is still owned here, and then the host. processEvents lets
        // any editing or focus events still queued for the field run.
        own.reset();
        host.reset();
        QCoreApplication::processEvents();
        // Whether the pending "1" was dropped or clamped, the stored value must stay an integer
        // within 2 to 50.
        const auto stored = library->inputValue(kID, "length");
        ASSERT_TRUE(stored && stored->is_number_integer());
        EXPECT_GE(stored->get<int>(), 2);
        EXPECT_LE(stored->get<int>(), 50);
    }
}

#include "chart/sheets/ChartStyleEditor.h"
#include "chart/sheets/DrawingStyleSheet.h"
#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "support/Pictures.h"

#include <QImage>
#include <QPainter>

namespace {

// Sets the theme palette on the sheet, then shows and lays it out off screen, letting events
// settle before and after adjustSize. It renders onto a blank image 48 px larger with a 24 px
// margin, on a background chosen by theme, at the given scale.
QImage picture(QWidget& sheet, bool dark, qreal scale)
{
    VLDesign::Env::palette.set(&sheet, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    QCoreApplication::processEvents();
    sheet.adjustSize();
    QCoreApplication::processEvents();
    QImage image =
        velmo::test::blankPicture(sheet.size() + QSize(48, 48), dark ? QColor(6, 9, 24) : QColor(205, 212, 228), scale);
    QPainter painter(&image);
    sheet.render(&painter, QPoint(24, 24), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// The test is skipped unless pictures are wanted.
TEST_F(IndicatorSettingsSheetTest, WritePicturesForAPersonToCheck)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    openScript();
    // A selected dashed rectangle gives the drawing style sheet a drawing to show.
    Drawing rect;
    rect.id = QUuid::createUuid();
    rect.tool = DrawTool::rectangle;
    rect.points = {DataPoint{}, DataPoint{}};
    rect.style.dashed = true;
    rect.style.lineWidth = 2.5;
    chart->setDrawings({rect});
    chart->setSelectedDrawingID(rect.id);
    for (const qreal scale : {1.0, 2.0})
        for (bool dark : {false, true}) {
            // Each scale and theme pair writes six files whose names end in, for example,
            // "@1x-light.png"; arg prints 1.0 as "1".
            const QString tail = QStringLiteral("@%1x-%2.png").arg(scale).arg(dark ? "dark" : "light");
            IndicatorSettingsSheet macd(*chart, *library, IndicatorSettingsTarget::builtIn("macd"), [] {});
            EXPECT_TRUE(velmo::test::savePicture(picture(macd, dark, scale), "sheet-indicator-macd" + tail));
            IndicatorSettingsSheet style(*chart, *library, IndicatorSettingsTarget::builtIn("ema"), [] {});
            style.setTab("style");
            EXPECT_TRUE(velmo::test::savePicture(picture(style, dark, scale), "sheet-indicator-style" + tail));
            IndicatorSettingsSheet script(*chart, *library, IndicatorSettingsTarget::vesk(kID), [] {});
            EXPECT_TRUE(velmo::test::savePicture(picture(script, dark, scale), "sheet-indicator-script" + tail));
            IndicatorSettingsSheet scriptStyle(*chart, *library, IndicatorSettingsTarget::vesk(kID), [] {});
            scriptStyle.setTab("style");
            EXPECT_TRUE(velmo::test::savePicture(picture(scriptStyle, dark, scale), "sheet-indicator-script-style" + tail));
            ChartStyleEditor colours(*chart, [] {});
            EXPECT_TRUE(velmo::test::savePicture(picture(colours, dark, scale), "sheet-chart-colours" + tail));
            DrawingStyleSheet drawing(*chart, [] {});
            EXPECT_TRUE(velmo::test::savePicture(picture(drawing, dark, scale), "sheet-drawing-style" + tail));
        }
}

// A script input's hint hangs 3 pt under its own row; the next row keeps the
// card's 10 pt.
TEST_F(IndicatorSettingsSheetTest, AnInputHintSitsThreePointsUnderItsRow)
{
    openScript();
    auto sheet = this->sheet(IndicatorSettingsTarget::vesk(kID));
    // The sheet is shown at its size hint so that the rows get their real geometry.
    sheet->resize(sheet->sizeHint());
    sheet->show();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // cards of earlier builds
    QCoreApplication::processEvents();
    QLabel* hint = nullptr;
    for (QLabel* label : sheet->card()->findChildren<QLabel*>())
        if (label->text() == "Shown on the chart")
            hint = label;
    ASSERT_NE(hint, nullptr);
    auto* field = sheet->card()->findChild<VLDesign::VLField*>("label");
    ASSERT_NE(field, nullptr);
    // The field's parent widget is its row, and the hint is measured from that row's bottom edge
    // in card coordinates.
    QWidget* row = field->parentWidget();
    const int rowBottom = row->mapTo(sheet->card(), QPoint(0, row->height())).y();
    EXPECT_EQ(hint->mapTo(sheet->card(), QPoint(0, 0)).y() - rowBottom, 3);
}

// A long input label is cut to an ellipsis (the whole text in its tooltip):
// every input's control and the card stay inside the sheet.
TEST_F(IndicatorSettingsSheetTest, ALongInputLabelIsElidedAndEveryControlStaysOnTheSheet)
{
    // The label carries markup, and the tooltip is expected to be plainToolTip of the whole label.
    const QString longLabel = QStringLiteral("Lookback<b>window</b>ForTheSmoothedMovingAverageOfTheTypicalPriceAcrossSessions");
    Indicator indicator = closeAndSpread();
    indicator.spec.schema = R"({"inputs":[)"
                            R"({"name":"length","label":")" + longLabel.toStdString() + R"(","type":"int","default":14},)"
                            R"({"name":"k","label":"K","type":"float","default":1.5}]})";
    serve("ind-a", "Alpha", indicator.bytes());
    library->setOn(kID, true);
    refresh();
    ASSERT_EQ(library->schemas().value(kID).size(), 2u);

    auto sheet = this->sheet(IndicatorSettingsTarget::vesk(kID));
    sheet->resize(sheet->sizeHint());
    sheet->show();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The sheet keeps its fixed width. The card's right edge stays inside the sheet, and each
    // field's right edge stays at least 18 px inside it.
    EXPECT_EQ(sheet->width(), int(IndicatorSettingsSheet::sheetWidth));
    EXPECT_LE(sheet->card()->mapTo(sheet.get(), QPoint(sheet->card()->width(), 0)).x(), sheet->width());
    for (const char* name : {"length", "k"}) {
        SCOPED_TRACE(name);
        auto* field = sheet->card()->findChild<VLDesign::VLField*>(name);
        ASSERT_NE(field, nullptr);
        EXPECT_LE(field->mapTo(sheet.get(), QPoint(field->width(), 0)).x(), sheet->width() - 18);
    }
    // The title label is found by its full text, since its shown text is the cut one.
    VLDesign::OneLineLabel* title = nullptr;
    for (auto* label : sheet->card()->findChildren<VLDesign::OneLineLabel*>())
        if (label->text() == longLabel)
            title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->shownText().endsWith(u'…')) << qPrintable(title->shownText());
    EXPECT_EQ(title->toolTip(), VLDesign::plainToolTip(longLabel));
}

// A "bool" input with options becomes a chip button rather than a switch, and choosing an option
// stores the option value as text.
TEST_F(IndicatorSettingsSheetTest, OptionsWinOverTheTypeWordAndWriteText)
{
    Indicator indicator = closeAndSpread();
    indicator.spec.schema = R"({"inputs":[{"name":"mode","type":"bool","default":"false",)"
                            R"("options":[{"value":"true","label":"Yes"},{"value":"false","label":"No"}]},)"
                            R"({"name":"Flag","type":"Bool"}]})";
    serve("ind-a", "Alpha", indicator.bytes());
    library->setOn(kID, true);
    refresh();
    auto sheet = this->sheet(IndicatorSettingsTarget::vesk(kID));
    auto* chip = sheet->card()->findChild<QToolButton*>("mode");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(sheet->card()->findChild<VLDesign::VLSwitch*>("mode"), nullptr);
    // "Bool" in another letter case is a text field.
    EXPECT_NE(sheet->card()->findChild<VLDesign::VLField*>("Flag"), nullptr);
    // The chip's menu holds one action per option, in declared order.
    ASSERT_EQ(chip->menu()->actions().size(), 2);
    chip->menu()->actions()[0]->trigger();
    EXPECT_EQ(library->inputValue(kID, "mode"), VeskJson("true"));
}
// Labels that fit show whole, without a tooltip: only a label short of room is cut.
TEST_F(IndicatorSettingsSheetTest, LabelsThatFitShowWhole)
{
    // Lays out the five-input script sheet off screen so that every label gets its real width
    // before the checks.
    openScript();
    auto sheet = this->sheet(IndicatorSettingsTarget::vesk(kID));
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->show();
    QCoreApplication::processEvents();
    sheet->adjustSize();
    QCoreApplication::processEvents();
    const auto titles = sheet->card()->findChildren<VLDesign::OneLineLabel*>();
    ASSERT_FALSE(titles.isEmpty());
    // Each one-line label must show its full text and have an empty tooltip.
    for (VLDesign::OneLineLabel* label : titles) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->shownText(), label->text());
        EXPECT_TRUE(label->toolTip().isEmpty());
    }
}
