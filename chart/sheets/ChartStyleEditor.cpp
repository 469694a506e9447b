/*
 * Builds the Chart Colours sheet from the chartcolours row table: one captioned card for each run
 * of rows that share a group, and a swatch, a switch, or an arrow-plus-well control in each row.
 * Every control handler copies the chart's whole style, changes the one field its row's member
 * pointer names, and writes the style back through setStyle. The widgets keep no values of their
 * own: each row registers an updater that reads its field back out of the model. refresh runs all
 * of them at construction, on styleChanged and on appearance changes, so edits made anywhere show
 * up here.
 */
#include "chart/sheets/ChartStyleEditor.h"

#include "chart/model/ChartViewModel.h"
#include "chart/sheets/IndicatorSettingsRules.h"
#include "chart/sheets/IndicatorSettingsSheet.h"
#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/SheetCard.h"
#include "design/VLButton.h"
#include "design/VLSwitch.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velmo::chart {

namespace Env = VLDesign::Env;
namespace Font = VLDesign::Font;

namespace chartcolours {

const std::vector<Row>& rows()
{
    using K = Row::Kind;
    using S = ChartStyle;
    // Built on the first call and then shared. The order here is display order, and rows of one
    // group must stay adjacent, because the constructor opens a new card whenever a row's group
    // differs from the previous row's.
    static const std::vector<Row> table = [] {
        std::vector<Row> r;
        // Each helper fills only the member pointer that matches its kind and leaves the other two
        // null. `last` marks a group's final row, whose divider is left out.
        auto swatch = [&](const char* g, const char* t, std::uint32_t S::* f, bool last) {
            Row row{QString::fromUtf8(g), QString::fromUtf8(t), K::swatch};
            row.colour = f;
            row.last = last;
            r.push_back(row);
        };
        auto toggle = [&](const char* g, const char* t, bool S::* f, bool last) {
            Row row{QString::fromUtf8(g), QString::fromUtf8(t), K::toggle};
            row.flag = f;
            row.last = last;
            r.push_back(row);
        };
        auto optional = [&](const char* g, const char* t, std::optional<std::uint32_t> S::* f, bool last) {
            Row row{QString::fromUtf8(g), QString::fromUtf8(t), K::optional};
            row.optionalColour = f;
            row.last = last;
            r.push_back(row);
        };
        swatch("Candlesticks", "Up Body", &S::candleUpBody, false);
        swatch("Candlesticks", "Up Contour & Wick", &S::candleUpWick, false);
        swatch("Candlesticks", "Down Body", &S::candleDownBody, false);
        swatch("Candlesticks", "Down Contour & Wick", &S::candleDownWick, false);
        toggle("Candlesticks", "Hollow Up Candles", &S::candleHollowUp, true);
        swatch("Heikin-Ashi", "Up", &S::haUp, false);
        swatch("Heikin-Ashi", "Down", &S::haDown, true);
        swatch("Bars (OHLC)", "Up", &S::barUp, false);
        swatch("Bars (OHLC)", "Down", &S::barDown, true);
        swatch("Line & Area", "Line Colour", &S::lineColor, false);
        swatch("Line & Area", "Area Colour", &S::areaColor, true);
        optional("Chart", "Background", &S::background, false);
        optional("Chart", "Grid", &S::grid, false);
        toggle("Chart", "Show Grid", &S::showGrid, false);
        optional("Chart", "Bid Line", &S::bidLine, false);
        optional("Chart", "Ask Line", &S::askLine, true);
        return r;
    }();
    return table;
}

// Matched on the group's exact display text. Any other group, including the empty one the
// constructor starts from, gets no footer.
QString groupFooter(const QString& group)
{
    if (group == u"Candlesticks")
        return QStringLiteral("Body is the fill; contour and wick colour the outline and the high/low wicks.");
    if (group == u"Chart")
        return QStringLiteral("Background, grid and bid/ask lines follow the app theme until you pick a colour; "
                              "the arrow returns one to the theme.");
    return {};
}

// Only Background depends on the appearance. Grid has one fallback for both appearances, and every
// other title, here Bid Line and Ask Line, falls through to the last value.
std::uint32_t fallbackFor(const QString& title, bool dark)
{
    if (title == u"Background")
        return dark ? 0x0D1230 : 0xFFFFFF;
    if (title == u"Grid")
        return 0x3A4160;
    return 0x2F6FEB;
}

std::uint32_t shownColour(const std::optional<std::uint32_t>& value, std::uint32_t fallbackColour)
{
    // Bits above the low 24 are dropped before display, so 0xFF112233 shows as 0x112233.
    return value ? (*value & 0xFFFFFF) : fallbackColour;
}

} // namespace chartcolours

namespace {

class GroupCard : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { VLDesign::paintSheetCard(*this, 14); }
};

// A row: title, space, control; a divider from 12 pt in unless it is the last.
class RowWidget : public QWidget {
public:
    RowWidget(const QString& title, QWidget* trailing, bool last) : m_title(title), m_last(last)
    {
        setMinimumHeight(38);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->setSpacing(10);
        // The title is painted rather than laid out as a child, so this spacing reserves its width
        // in 13 pt, the font paintEvent uses. That keeps the control from sliding over the title.
        layout->addSpacing(QFontMetrics(Font::system(13)).horizontalAdvance(title));
        layout->addStretch(1);
        layout->addSpacing(8);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const VLDesign::Palette palette = Env::palette(this);
        painter.setFont(Font::system(13));
        painter.setPen(palette.text());
        // The left inset of 12 matches the layout's left margin and the start of the divider.
        painter.drawText(rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        if (!m_last)
            painter.fillRect(QRect(12, height() - 1, width() - 12, 1), palette.sheetTileBorder());
    }

private:
    QString m_title;
    bool m_last;
};

// The arrow that returns an optional colour to the theme.
class ReturnArrow : public QAbstractButton {
public:
    ReturnArrow()
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Back to the theme colour"));
        VLDesign::keyboardButton(this, toolTip(), 11);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VLDesign::Palette palette = Env::palette(this);
        QPen pen(palette.textSecondary(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // A counter-clockwise arrow.
        const QRectF arc(6, 6, 10, 10);
        // Qt measures angles in sixteenths of a degree. The arc starts at 90°, the top of the 10
        // pt circle centred on (11, 11), and sweeps 270°.
        painter.drawArc(arc, 90 * 16, 270 * 16);
        // The chevron's tip sits at (11, 6), the arc's starting point at the top of the circle.
        painter.drawPolyline(QPolygonF({QPointF(8.5, 3.5), QPointF(11, 6), QPointF(8.5, 8.5)}));
        VLDesign::FocusRing::paint(painter, this);
    }
};

class Caption : public QLabel {
public:
    Caption(const QString& text, QFont font, bool quiet) : QLabel(text), m_quiet(quiet)
    {
        setFont(font);
        setTextFormat(Qt::PlainText);
        setContentsMargins(4, 0, 4, 0);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The colour role is applied at every paint, so a theme change shows on the next repaint
        // without a rebuild. Quiet captions are the group footers; the others are the group
        // headers.
        QPalette p = palette();
        const VLDesign::Palette roles = Env::palette(this);
        p.setColor(QPalette::WindowText, m_quiet ? roles.textQuiet() : roles.muted());
        setPalette(p);
        QLabel::paintEvent(event);
    }

private:
    bool m_quiet;
};

} // namespace

ChartStyleEditor::ChartStyleEditor(ChartViewModel& chart, std::function<void()> dismiss, QWidget* parent)
    : VLModal(QStringLiteral("Chart Colours"), sheetWidth, dismiss, {},
              {{new VLDesign::VLButton(QStringLiteral("Reset to Defaults"), std::nullopt, VLDesign::VLTone::danger,
                                       false, true, [] {}),
                VLDesign::FooterPlacement::leading},
               new VLDesign::VLButton(QStringLiteral("Done"), std::nullopt, VLDesign::VLTone::primary, false, true,
                                      dismiss)},
              parent)
    , m_chart(chart)
{
    // The Reset button is built with an empty action and wired here by finding it among the
    // footer's buttons by its title. That string and this comparison must change together.
    for (auto* b : footerRow()->findChildren<VLDesign::VLButton*>())
        if (b->title() == u"Reset to Defaults")
            connect(b, &QAbstractButton::clicked, this, &ChartStyleEditor::resetToDefaults);

    // May be null if the body has no box layout; the groups are then only parented to the body.
    auto* bodyLayout = qobject_cast<QBoxLayout*>(body()->layout());
    QString currentGroup;
    QVBoxLayout* cardLayout = nullptr;
    // Adds the finished group's footer, if it has one, under its card. The card's parent is the
    // group widget, whose layout already holds the caption and the card. This must run before
    // currentGroup changes, and once more after the loop for the last group.
    auto closeGroup = [&] {
        const QString footer = chartcolours::groupFooter(currentGroup);
        if (!footer.isEmpty() && cardLayout) {
            auto* note = new Caption(footer, Font::system(10.5), true);
            note->setWordWrap(true);
            cardLayout->parentWidget()->parentWidget()->layout()->addWidget(note);
        }
    };
    for (const auto& row : chartcolours::rows()) {
        if (row.group != currentGroup) {
            closeGroup();
            currentGroup = row.group;
            auto* group = new QWidget;
            auto* groupLayout = new QVBoxLayout(group);
            groupLayout->setContentsMargins(0, 0, 0, 0);
            groupLayout->setSpacing(6);
            groupLayout->addWidget(new Caption(row.group.toUpper(), Font::system(10, QFont::DemiBold), false));
            auto* card = new GroupCard;
            cardLayout = new QVBoxLayout(card);
            cardLayout->setContentsMargins(0, 0, 0, 0);
            cardLayout->setSpacing(0);
            groupLayout->addWidget(card);
            if (bodyLayout)
                bodyLayout->addWidget(group);
            else
                group->setParent(body());
        }
        QWidget* trailing = nullptr;
        switch (row.kind) {
        case chartcolours::Row::Kind::swatch: {
            auto* well = new ColourWell(sheetrules::colourOf(m_chart.style().*row.colour & 0xFFFFFF));
            // Captures the row by value, so the handler keeps its member pointer after the loop
            // ends. It reads the style at pick time, so fields that other controls changed in the
            // meantime are kept.
            connect(well, &ColourWell::picked, this, [this, row](const QColor& c) {
                ChartStyle s = m_chart.style();
                s.*row.colour = sheetrules::hexOf(c);
                m_chart.setStyle(s);
            });
            // Each updater pushes the model's current value into its control, showing only the low
            // 24 bits.
            m_updaters.push_back([this, row, well] {
                well->setColour(sheetrules::colourOf(m_chart.style().*row.colour & 0xFFFFFF));
            });
            trailing = well;
            break;
        }
        case chartcolours::Row::Kind::toggle: {
            auto* toggle = new VLDesign::VLSwitch(m_chart.style().*row.flag);
            connect(toggle, &VLDesign::VLSwitch::isOnEdited, this, [this, row](bool on) {
                ChartStyle s = m_chart.style();
                s.*row.flag = on;
                m_chart.setStyle(s);
            });
            m_updaters.push_back([this, row, toggle] { toggle->setIsOn(m_chart.style().*row.flag); });
            trailing = toggle;
            break;
        }
        case chartcolours::Row::Kind::optional: {
            auto* box = new QWidget;
            auto* boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            boxLayout->setSpacing(8);
            auto* arrow = new ReturnArrow;
            // Starts with an invalid colour. The first refresh at the end of the constructor gives
            // it the field's value or its theme fallback.
            auto* well = new ColourWell(QColor());
            boxLayout->addWidget(arrow);
            boxLayout->addWidget(well);
            arrow->setObjectName(row.title + QStringLiteral(" arrow"));
            // Setting the field to nullopt hands the colour back to the theme; the refresh that
            // follows hides this arrow.
            connect(arrow, &QAbstractButton::clicked, this, [this, row] {
                ChartStyle s = m_chart.style();
                s.*row.optionalColour = std::nullopt;
                m_chart.setStyle(s);
            });
            connect(well, &ColourWell::picked, this, [this, row](const QColor& c) {
                ChartStyle s = m_chart.style();
                s.*row.optionalColour = sheetrules::hexOf(c);
                m_chart.setStyle(s);
            });
            m_updaters.push_back([this, row, arrow, well] {
                const auto& value = m_chart.style().*row.optionalColour;
                // The arrow shows only while a colour of its own is set, since otherwise there is
                // nothing to return to the theme.
                arrow->setVisible(value.has_value());
                // The appearance is read at refresh time. Background's fallback therefore follows
                // a light/dark switch only if that switch triggers refresh, which event does.
                const bool dark = Env::palette(well).isDark();
                well->setColour(sheetrules::colourOf(
                    chartcolours::shownColour(value, chartcolours::fallbackFor(row.title, dark))));
            });
            trailing = box;
            break;
        }
        }
        // A control without a name, such as the optional rows' plain box, is named "group/title";
        // a name already set is kept.
        trailing->setObjectName(trailing->objectName().isEmpty() ? row.group + u'/' + row.title
                                                                 : trailing->objectName());
        // In optional rows, the well inside the box gets the same "group/title" name. In a swatch
        // row the trailing widget is the well itself, which has no well child.
        if (auto* well = trailing->findChild<ColourWell*>())
            well->setObjectName(row.group + u'/' + row.title);
        nameRowControls(trailing, row.title);
        cardLayout->addWidget(new RowWidget(row.title, trailing, row.last));
    }
    closeGroup();
    // From here on, every style change, whether it comes from this sheet or elsewhere, re-reads
    // all rows.
    connect(&m_chart, &ChartViewModel::styleChanged, this, &ChartStyleEditor::refresh);
    refresh();
}

void ChartStyleEditor::resetToDefaults()
{
    // Replaces every field in a single setStyle call, and the refresh that follows updates all
    // rows together.
    m_chart.setStyle(ChartStyle{});
}

bool ChartStyleEditor::event(QEvent* event)
{
    // The background's fallback follows the appearance while it is absent.
    if (VLDesign::Environment::isChange(event))
        refresh();
    return VLModal::event(event);
}

void ChartStyleEditor::refresh()
{
    // Runs the updaters in row order. Each one reads the model afresh, so a call with no change
    // only re-sets controls to the values they already show.
    for (const auto& update : m_updaters)
        update();
}

} // namespace velmo::chart
