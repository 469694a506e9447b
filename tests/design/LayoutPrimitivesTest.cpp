/*
 * Tests the design layer's layout primitives: the hairline's colour choice and one-point size, and
 * the section label's upper-case caption, font and padding. It also covers the panel header's
 * height and trailing content, including content that replaces itself from its own click, and the
 * empty state's optional parts, centring, wrapping and palette. Most tests render a widget into an
 * image and compare single pixels with the colours that Theme returns. The last test runs only
 * when pictures are wanted; it lays four sample columns side by side, light and dark, in and out
 * of a sheet, and saves them as one picture.
 */
#include "design/EmptyState.h"
#include "design/EnvironmentValues.h"
#include "design/Hairline.h"
#include "design/PanelHeader.h"
#include "design/SectionLabel.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLTabs.h"
#include "support/Pictures.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace VLDesign;

TEST(Hairline, ColourFollowsItsFlags)
{
    // Checked in both palettes; when both flags are set, the grid colour is the one returned.
    for (const Palette& p : {Theme::light(), Theme::dark()}) {
        EXPECT_EQ(Hairline::color(p, false, false), p.border());
        EXPECT_EQ(Hairline::color(p, true, false), p.borderSoft());
        EXPECT_EQ(Hairline::color(p, false, true), p.gridline());
        EXPECT_EQ(Hairline::color(p, true, true), p.gridline()); // grid wins
    }
}

TEST(Hairline, IsOnePointThickAndStretchesAlong)
{
    QWidget panel;
    auto* row = new QHBoxLayout(&panel);
    // With no margins and a stretch beside it, the hairline should take 1 of the 100 points of
    // width and all 80 of the height.
    row->setContentsMargins(0, 0, 0, 0);
    auto* vertical = new Hairline(false, true, false);
    row->addWidget(vertical);
    row->addStretch();
    panel.resize(100, 80);
    panel.show();
    EXPECT_EQ(vertical->width(), 1);
    EXPECT_EQ(vertical->height(), 80);

    // The dark palette is set after showing, and the render must use it: the middle pixel, 40
    // down, has to be the dark border colour.
    Env::palette.set(&panel, Theme::dark());
    QImage image(vertical->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    vertical->render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(0, 40), Theme::dark().border());

    // Default-constructed, the hairline is horizontal and expands along the width.
    Hairline horizontal;
    EXPECT_EQ(horizontal.height(), 1);
    EXPECT_EQ(horizontal.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(SectionLabel, ShowsItsCaptionInUpperCase)
{
    SectionLabel label(QStringLiteral("Risk & limits: straße"));
    // ß upper-cases to SS, so the case mapping must handle text whose length changes, not just one
    // letter at a time.
    EXPECT_EQ(label.shownText(), QStringLiteral("RISK & LIMITS: STRASSE"));
    EXPECT_NEAR(SectionLabel::font().letterSpacing(), 0.6, 1.0 / 64); // QFont keeps 1/64 steps
    EXPECT_EQ(SectionLabel::font().letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_EQ(SectionLabel::font().weight(), QFont::Bold);
    // 14 above and 4 below the text line.
    EXPECT_EQ(label.sizeHint().height(), int(std::ceil(QFontMetricsF(SectionLabel::font()).height())) + 18);

    label.resize(200, label.sizeHint().height());
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image, {}, {}, QWidget::DrawChildren);
    // Text only in the muted colour, starting 10 in from the leading edge.
    int firstInk = image.width();
    // Only fully opaque pixels count as ink, so antialiased edges are not checked against the
    // muted colour.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255) {
                EXPECT_EQ(c.rgb(), Theme::light().muted().rgb());
                firstInk = std::min(firstInk, x);
            }
        }
    }
    // If no pixel were opaque, firstInk would stay at the width of 200 and the upper bound would
    // fail.
    EXPECT_GE(firstInk, 10);
    EXPECT_LE(firstInk, 12);
}

TEST(PanelHeader, HoldsTitleAndTrailingContent)
{
    auto* trailing = new QLabel(QStringLiteral("x"));
    PanelHeader header(QStringLiteral("Files"), trailing);
    header.resize(300, 40);
    header.show();
    // The header keeps its 26-point height even though it was resized to 40.
    EXPECT_EQ(header.height(), 26);
    EXPECT_EQ(header.title(), QStringLiteral("Files"));
    EXPECT_EQ(trailing->parentWidget(), &header);
    // right() + 1 is the exclusive edge, so the trailing content ends 10 points short of the
    // 300-wide header.
    EXPECT_EQ(trailing->geometry().right() + 1, 300 - 10);

    QImage image(header.size(), QImage::Format_ARGB32_Premultiplied);
    header.render(&image);
    EXPECT_EQ(image.pixelColor(150, 2), Theme::light().panelHeader());
    // Row 25 is the header's last row, where the soft hairline lies.
    EXPECT_EQ(image.pixelColor(150, 25), Theme::light().borderSoft()); // the soft hairline along the bottom
}

TEST(PanelHeader, TrailingContentMayReplaceItselfFromItsOwnSignal)
{
    PanelHeader header(QStringLiteral("Files"), nullptr);
    auto* first = new VLButton("Edit", std::nullopt, VLTone::quiet, false, true, {});
    // QPointer turns null when the button is deleted, so the test can watch the deferred deletion.
    QPointer<VLButton> replaced = first;
    // The header is the connection's context, and the slot replaces the very button whose click
    // signal is running.
    QObject::connect(first, &QAbstractButton::clicked, &header, [&] {
        header.setTrailing(new VLButton("Done", std::nullopt, VLTone::primary, false, true, {}));
    });
    header.setTrailing(first);
    header.resize(300, 26);
    header.show();
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_FALSE(replaced.isNull()) << "still alive until control returns to the event loop";
    // The old button is hidden at once even though its deletion waits.
    EXPECT_FALSE(replaced->isVisible());
    // Runs the pending deferred deletion outside an event loop, after which the old button must be
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
    ASSERT_NE(header.findChild<VLButton*>(), nullptr);
    EXPECT_EQ(header.findChild<VLButton*>()->title(), "Done");
}

TEST(EmptyState, ShowsOnlyWhatItIsGiven)
{
    EmptyState plain(std::nullopt, QStringLiteral("No journal yet"), QStringLiteral("Start the bot to see entries."));
    EXPECT_EQ(plain.iconView(), nullptr);
    EXPECT_EQ(plain.actionButton(), nullptr);
    // The title is plain text, so any markup in it is shown as written.
    EXPECT_EQ(plain.titleLabel()->textFormat(), Qt::PlainText);

    int presses = 0;
    EmptyState full(VLIcon::Name::bot, QStringLiteral("No bars"), QStringLiteral("Nothing to draw."),
                    EmptyState::Action{QStringLiteral("Reload"), [&] { ++presses; }});
    full.resize(500, 400);
    full.show();
    ASSERT_NE(full.iconView(), nullptr);
    EXPECT_EQ(full.iconView()->iconSize(), 24);
    EXPECT_EQ(full.iconView()->weight(), 1.6);
    EXPECT_EQ(full.iconView()->color(), Theme::light().muted());
    VLButton* button = full.actionButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->tone(), VLTone::primary);
    EXPECT_FALSE(button->wide());
    // Not wide, so the button keeps its size hint's width instead of filling the row.
    EXPECT_EQ(button->width(), button->sizeHint().width());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    // The stack sits in the middle of the space it is given.
    const QRect title = full.titleLabel()->geometry();
    EXPECT_NEAR(title.center().x(), 250, 1);
    const int top = full.iconView()->geometry().top();
    const int bottom = button->geometry().bottom();
    // top + bottom near 400 means the stack is equally far from the top and the bottom of the
    // 400-high state, for example top 150 and bottom 250.
    EXPECT_NEAR(top + bottom, 400, 2);
}

TEST(EmptyState, WrapsALongDetailWithin320Points)
{
    const QString detail = QStringLiteral("This pane fills in as soon as the bot writes its first journal line, "
                                          "which happens when it starts and each time it trades.");
    EmptyState state(std::nullopt, QStringLiteral("Empty"), detail);
    state.resize(800, 400);
    state.show();
    // At most 320 wide even though the state is 800 wide.
    EXPECT_LE(state.detailLabel()->width(), 320);
    // Taller than one and a half lines, so the detail has wrapped.
    EXPECT_GT(state.detailLabel()->height(), QFontMetrics(state.detailLabel()->font()).height() * 1.5);
    EXPECT_EQ(state.detailLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

TEST(EmptyState, FollowsThePaletteInForce)
{
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    auto* state = new EmptyState(VLIcon::Name::chart, QStringLiteral("No bars"), QStringLiteral("Later."));
    layout->addWidget(state);
    pane.show();
    // The dark palette is set after showing; the labels' QPalette and the icon colour must follow
    // it.
    Env::palette.set(&pane, Theme::dark());
    EXPECT_EQ(state->titleLabel()->palette().color(QPalette::WindowText), Theme::dark().textSecondary());
    EXPECT_EQ(state->detailLabel()->palette().color(QPalette::WindowText), Theme::dark().muted());
    EXPECT_EQ(state->iconView()->color(), Theme::dark().muted());
}

} // namespace

namespace {

QWidget* sampleColumn(const Palette& palette, bool inSheet)
{
    // The column fills its own background with the sheet or panel colour, so each primitive
    // appears against the surface it would sit on.
    auto* column = new QWidget;
    column->setAutoFillBackground(true);
    QPalette background = column->palette();
    background.setColor(QPalette::Window, inSheet ? palette.sheetFill() : palette.panel());
    column->setPalette(background);
    Env::palette.set(column, palette);
    Env::inSheet.set(column, inSheet);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new PanelHeader(QStringLiteral("Panel header"), new QLabel(QStringLiteral("trailing"))));
    layout->addWidget(new VLTabs(std::vector<VLTabs::Tab>{{1, QStringLiteral("Journal"), VLIcon::Name::history},
                                                          {2, QStringLiteral("Inputs"), VLIcon::Name::settings},
                                                          {3, QStringLiteral("Performance"), VLIcon::Name::chart}},
                                 1));
    layout->addWidget(new SectionLabel(QStringLiteral("Section label")));
    const std::pair<VLTone, const char*> tones[] = {{VLTone::quiet, "Quiet"}, {VLTone::primary, "Primary"},
                                                    {VLTone::buy, "Buy"},     {VLTone::sell, "Sell"},
                                                    {VLTone::danger, "Danger"}, {VLTone::ghost, "Ghost"}};
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    for (const auto& [tone, title] : tones)
        row->addWidget(new VLButton(QString::fromLatin1(title), tone == VLTone::danger ? std::optional(VLIcon::Name::trash)
                                                                                     : std::nullopt,
                                    tone, false, true, {}));
    // A primary button with an icon and false as its fifth argument, where every other button here
    // passes true.
    row->addWidget(new VLButton(QStringLiteral("Off"), VLIcon::Name::stop, VLTone::primary, false, false, {}));
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(new VLButton(QStringLiteral("Wide"), VLIcon::Name::check, VLTone::primary, true, true, {}));
    layout->addWidget(new Hairline);
    layout->addWidget(new EmptyState(VLIcon::Name::bot, QStringLiteral("No journal yet"),
                                     QStringLiteral("Entries appear here once the bot starts; a longer explanation "
                                                    "wraps onto centred lines of at most 320 points."),
                                     EmptyState::Action{QStringLiteral("Start"), {}}));
    return column;
}

// The layout primitives and buttons in both palettes, in and out of a sheet.
TEST(LayoutPrimitives, SheetRendersToPng)
{
    // Skipped unless pictures are wanted, so a normal run writes no file.
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the sample sheet";
    QWidget sheet;
    auto* grid = new QHBoxLayout(&sheet);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    grid->addWidget(sampleColumn(Theme::light(), false));
    grid->addWidget(sampleColumn(Theme::light(), true));
    grid->addWidget(sampleColumn(Theme::dark(), false));
    grid->addWidget(sampleColumn(Theme::dark(), true));
    // Four columns of about 460 points each; the one-point spacing between them comes out of that
    // width.
    sheet.resize(4 * 460, 420);
    sheet.show();
    // grab() captures the shown sheet, and the assertion fails if the picture cannot be saved.
    ASSERT_TRUE(velmo::test::savePicture(sheet.grab().toImage(), "design-layout.png"));
}

} // namespace
