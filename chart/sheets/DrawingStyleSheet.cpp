/*
 * Builds the style sheet for the chart's selected drawing: a header with a title and Done, a live
 * preview, and cards for label text, colour, line, font size and fill, which sectionsFor shows or
 * hides by the drawing's tool. Each control handler reads the current style, which is the selected
 * drawing's style or fallbackStyle when nothing is selected. It changes one field and writes the
 * whole style through updateSelectedStyle; the label is cut and then goes through
 * updateSelectedText. One updater reads everything back into the controls, and refresh runs it at
 * construction and whenever the drawings or the selection change. The sheet has no layout of its
 * own: a VLScroll fills it, and the sheet's height follows the column's natural height between
 * fixed bounds, scrolling beyond the maximum.
 */
#include "chart/sheets/DrawingStyleSheet.h"

#include "chart/layout/DrawingGeometry.h"
#include "chart/model/ChartViewModel.h"
#include "chart/render/detail/PaintKit.h"
#include "chart/sheets/IndicatorSettingsRules.h"
#include "design/CFormat.h"
#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/SegmentKeys.h"
#include "design/SheetCard.h"
#include "design/VLButton.h"
#include "design/Tokens.h"
#include "design/VLScroll.h"
#include "design/VLSlider.h"
#include "design/VLSwitch.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace velmo::chart {

namespace Env = VLDesign::Env;
namespace Font = VLDesign::Font;

namespace drawingstyle {

// What the controls show when no drawing is selected. fontSize stays absent, which the labels and
// the slider read as 12.
DrawStyle fallbackStyle()
{
    DrawStyle s;
    s.colorHex = 0x2F6FEB;
    s.lineWidth = 1.6;
    s.dashed = false;
    s.opacity = 1.0;
    s.fillColorHex = 0x2F6FEB;
    s.fillOpacity = 0.12;
    s.fontSize = std::nullopt;
    return s;
}

// A text drawing gets the Text Style title with only the label and font cards. Any other tool, or
// no selection, gets Drawing Style with the line rows, and the fill card is added for a rectangle
// alone.
Sections sectionsFor(std::optional<DrawTool> tool)
{
    if (tool == DrawTool::text)
        return {QStringLiteral("Text Style"), true, false, false};
    return {QStringLiteral("Drawing Style"), false, true, tool == DrawTool::rectangle};
}

QString thicknessText(double width)
{
    // Widths that are NaN or infinite show a dash. Others get one decimal, so 1.6 reads "1.6" and
    // 2 reads "2.0".
    if (!std::isfinite(width))
        return QStringLiteral("–");
    return VLDesign::cFormat("%.1f", width);
}

namespace {
QString wholeText(double value)
{
    // A dash for non-finite values and for magnitudes of 1e15 or more; the bound also keeps the
    // qlonglong cast in range.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return QStringLiteral("–");
    // A decimal step times 100 can land a hair under its whole number
    // (0.58 × 100 is 57.99999999999999): that noise is not a fraction to cut.
    const double whole = std::round(value);
    // Only values within 1e-9 of a whole number are snapped. Anything else is truncated toward
    // zero, so 0.125 × 100 = 12.5 shows as 12, not 13.
    if (std::fabs(value - whole) < 1e-9)
        value = whole;
    return QString::number(static_cast<qlonglong>(std::trunc(value)));
}
} // namespace

QString percentText(double value)
{
    // For example, 0.58 becomes 57.99999999999999, which snaps to 58 and reads "58%".
    return wholeText(value * 100) + u'%';
}

QString fontSizeText(std::optional<double> size)
{
    // An absent size is shown as the 12 px the preview draws it with.
    return wholeText(size.value_or(12)) + QStringLiteral(" px");
}

double fontSizeFromSlider(double value)
{
    // The slider can report fractional positions, and rounding keeps the stored size whole: 13.4
    // stores 13.
    return std::round(value);
}

QString cutText(const QString& text)
{
    // Keeps the label to at most maxTextLength, cut by sheetrules::cutGraphemes.
    return sheetrules::cutGraphemes(text, maxTextLength);
}

} // namespace drawingstyle

namespace {

QColor withOpacity(std::uint32_t rgb, double opacity)
{
    // Only the low 24 bits make the colour. A non-finite opacity counts as opaque, and any other
    // opacity is clamped to 0…1 before it becomes the alpha.
    QColor c = sheetrules::colourOf(rgb & 0xFFFFFF);
    c.setAlphaF(static_cast<float>(std::clamp(std::isfinite(opacity) ? opacity : 1.0, 0.0, 1.0)));
    return c;
}

// A padded rounded tile with radius 22 that holds a vertical stack. Its layout() hides
// QWidget::layout and hands back the typed box layout.
class StyleCard : public QWidget {
public:
    StyleCard(int padding, int spacing, Qt::Alignment align = Qt::AlignLeft)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(padding, padding, padding, padding);
        m_layout->setSpacing(spacing);
        m_layout->setAlignment(align);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QVBoxLayout* layout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        VLDesign::paintSheetCard(*this, 22);
    }

private:
    QVBoxLayout* m_layout;
};

// A label in one palette role.
class Text : public QLabel {
public:
    enum Role { text, secondary, quiet };
    Text(const QString& s, QFont font, Role role) : QLabel(s), m_role(role)
    {
        setFont(font);
        setTextFormat(Qt::PlainText);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const VLDesign::Palette p = Env::palette(this);
        QPalette qp = palette();
        // The role's colour is set on every paint, so the label follows a theme change on its next
        // repaint.
        qp.setColor(QPalette::WindowText, m_role == text ? p.text() : m_role == secondary ? p.textSecondary() : p.textQuiet());
        setPalette(qp);
        QLabel::paintEvent(event);
    }

private:
    Role m_role;
};

class Rule : public QWidget {
public:
    // A 1 px divider, as wide as its layout allows.
    Rule() { setFixedHeight(1); setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Env::palette(this).sheetTileBorder());
    }
};

// Seven round swatches; the selected one carries an accent ring.
class SwatchRow : public QWidget {
public:
    // Round the circles: the selection ring reaches 3 pt beyond them, and
    // the focus ring runs 2 pt inside the row's edge.
    static constexpr int ringRoom = 6;

    explicit SwatchRow(std::function<void(std::uint32_t)> pick) : m_pick(std::move(pick))
    {
        // Seven 28 pt circles with 12 pt gaps, plus ringRoom on each side: 196 + 72 + 12 = 280
        // wide and 28 + 12 = 40 tall.
        setFixedSize(7 * 28 + 6 * 12 + 2 * ringRoom, 28 + 2 * ringRoom);
        setCursor(Qt::PointingHandCursor);
        // One Tab stop; the arrows pick the neighbouring swatch, as in a radio group.
        VLDesign::keyboardSegments(
            this, QAccessible::Grouping, QAccessible::RadioButton, height() / 2.0,
            [this] {
                // Rebuilt each time it is asked for, so each segment's selected flag follows
                // m_selected.
                QList<VLDesign::Segment> list;
                for (int i = 0; i < 7; ++i) {
                    const std::uint32_t value = drawingstyle::swatches[static_cast<std::size_t>(i)];
                    list.append({QString::fromLatin1(drawingstyle::swatchNames[static_cast<std::size_t>(i)]),
                                 swatchRect(i), (m_selected & 0xFFFFFF) == value});
                }
                return list;
            },
            [this](int i) { m_pick(drawingstyle::swatches[static_cast<std::size_t>(i)]); });
    }
    void setSelected(std::uint32_t value)
    {
        // An unchanged value skips the repaint.
        if (m_selected == value)
            return;
        m_selected = value;
        update();
    }
    // Each circle starts 40 pt after the previous one (28 wide plus the 12 gap), and all are inset
    // by ringRoom; for example, circle 6 spans x 246 to 274.
    QRectF swatchRect(int i) const { return {ringRoom + i * 40.0, qreal(ringRoom), 28, 28}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VLDesign::Palette palette = Env::palette(this);
        for (int i = 0; i < 7; ++i) {
            const std::uint32_t value = drawingstyle::swatches[static_cast<std::size_t>(i)];
            const QRectF r = swatchRect(i);
            painter.setPen(Qt::NoPen);
            painter.setBrush(sheetrules::colourOf(value));
            painter.drawEllipse(r);
            // A white swatch gets a hairline in the tile border colour so that its edge shows
            // against a light card.
            if (value == 0xFFFFFF) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(palette.sheetTileBorder(), 1));
                painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            // Only the low 24 bits of the selection are compared, so a stored value with higher
            // bits set still marks its swatch.
            if ((m_selected & 0xFFFFFF) == value) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(palette.accent(), 3));
                // Drawn 1.5 pt out with a 3 pt pen, so the ring covers the band from the circle's
                // edge to 3 pt beyond it, within ringRoom.
                painter.drawEllipse(r.adjusted(-1.5, -1.5, 1.5, 1.5));
            }
        }
        VLDesign::FocusRing::paint(painter, this);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The circles do not overlap, so a release picks at most one swatch, and a release in a
        // gap picks none.
        for (int i = 0; i < 7; ++i)
            if (swatchRect(i).contains(event->position()))
                m_pick(drawingstyle::swatches[static_cast<std::size_t>(i)]);
    }

private:
    std::function<void(std::uint32_t)> m_pick;
    std::uint32_t m_selected = 0xFFFFFFFF;
};

// Lays a swatch row out by its circles' leading edge, which lines up with
// the card's other items; the room the selection ring needs beside them
// reaches into the card's padding.
class SwatchItem : public QWidgetItem {
public:
    // `row` becomes a child of `card`, whose layout takes this item.
    SwatchItem(SwatchRow* row, QWidget* card) : QWidgetItem(row) { row->setParent(card); }
    // Reports the row without the ring room on either side, so the card lays out only the circles'
    // span: 280 − 12 = 268 wide.
    QSize sizeHint() const override { return QWidgetItem::sizeHint() - QSize(2 * SwatchRow::ringRoom, 0); }
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }
    void setGeometry(const QRect& rect) override
    {
        // Shifts the row left by ringRoom and gives it its full 280 width. The first circle's edge
        // then lands on the layout's left edge, and the rings reach into the card's padding.
        QWidgetItem::setGeometry(QRect(rect.topLeft() - QPoint(SwatchRow::ringRoom, 0), QWidgetItem::sizeHint()));
    }
};

// Builds a "label … value" row and hands the right-hand label back through `value`, whose text the
// sheet's updater fills in. The value uses monospaced digits so that changing numbers keep their
// width.
QWidget* valueRow(const QString& label, Text** value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Text(label, Font::system(13), Text::text));
    layout->addStretch(1);
    *value = new Text(QString(), Font::monospacedDigit(Font::system(12, QFont::DemiBold)), Text::secondary);
    layout->addWidget(*value);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return row;
}

// The label entry: borderless, its typed text in the palette's text colour.
class LabelEntry : public QLineEdit {
public:
    LabelEntry()
    {
        setFrame(false);
        setStyleSheet(QStringLiteral("background: transparent;"));
    }

protected:
    bool event(QEvent* event) override
    {
        // The colours are set when the widget is polished and again on each appearance change, so
        // the typed text and the placeholder follow the theme.
        if (event->type() == QEvent::Polish || VLDesign::Environment::isChange(event)) {
            QPalette colours = palette();
            colours.setColor(QPalette::Text, Env::palette(this).text());
            colours.setColor(QPalette::PlaceholderText, Env::palette(this).textQuiet());
            setPalette(colours);
        }
        return QLineEdit::event(event);
    }
};

// "Done" in the header: plain accent text, no button frame.
class TextButton : public QAbstractButton {
public:
    explicit TextButton(const QString& text)
    {
        setText(text);
        setFont(Font::system(14, QFont::Bold));
        setCursor(Qt::PointingHandCursor);
        VLDesign::keyboardButton(this, text, 4);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // The text's advance and height plus the focus ring's room on both sides, rounded up.
        return {int(std::ceil(metrics.horizontalAdvance(text()) + 2 * VLDesign::FocusRing::textRoomX)),
                int(std::ceil(metrics.height() + 2 * VLDesign::FocusRing::textRoomY))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor colour = Env::palette(this).accent();
        // While pressed, the accent is dimmed to 60% of its alpha.
        if (isDown())
            colour.setAlphaF(colour.alphaF() * 0.6f);
        painter.setFont(font());
        painter.setPen(colour);
        painter.drawText(rect(), Qt::AlignCenter, text());
        VLDesign::FocusRing::paint(painter, this);
    }
};

} // namespace

DrawingPreview::DrawingPreview(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DrawingPreview::show(const DrawStyle& style, bool isText, const QString& text)
{
    // Stores the values and schedules a repaint; nothing is drawn until paintEvent.
    m_style = style;
    m_isText = isText;
    m_text = text;
    update();
}

QList<qreal> DrawingPreview::dashPoints() const
{
    // The preview's dash pattern in points: {6, 4} for a dashed line, empty for text or a solid
    // line.
    if (m_isText || !m_style.dashed)
        return {};
    return {6, 4};
}

void DrawingPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = withOpacity(m_style.colorHex, m_style.opacity);
    if (m_isText) {
        // An absent size draws at 12, matching fontSizeText, and every size is clamped to 1…200
        // before the font is built.
        QFont font = Font::system(std::clamp(m_style.fontSize.value_or(12), 1.0, 200.0));
        painter.setFont(font);
        painter.setPen(colour);
        // An empty label previews as "Text", the same word as the field's placeholder.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text.isEmpty() ? QStringLiteral("Text") : m_text);
        return;
    }
    const double width = drawingLineWidth(m_style);
    // strokePen takes the dashes in points and converts them to pen widths, so the 6/4 pattern
    // keeps its length at every thickness.
    const QPen pen = m_style.dashed ? detail::strokePen(colour, width, {6, 4}) : detail::strokePen(colour, width);
    painter.setPen(pen);
    const qreal y = height() / 2.0;
    // The line runs at mid-height from 16 pt in on each side. A width of zero or less collapses it
    // to a point at x = 16.
    painter.drawLine(QPointF(16, y), QPointF(width > 0 ? this->width() - 16 : 16, y));
}

DrawingStyleSheet::DrawingStyleSheet(ChartViewModel& chart, std::function<void()> dismiss, QWidget* parent)
    : VLDesign::detail::Card(VLDesign::Radius::modal, parent), m_chart(chart)
{
    Env::inSheet.set(this, true);
    setInertKeys(true);
    // It holds the keyboard while nothing inside has it, but is no Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    setFixedWidth(sheetWidth);
    setMinimumHeight(minimumSheetHeight);
    setMaximumHeight(maximumSheetHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_column = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_column);
    bodyLayout->setContentsMargins(18, 18, 18, 18);
    bodyLayout->setSpacing(14);
    // No layout on the sheet: a layout's height-for-width would stand in for the sheet's own.
    m_scroll = new VLDesign::VLScroll(m_column, this);
    // The filter turns the column's layout requests into updateGeometry on the sheet (see
    // eventFilter).
    m_column->installEventFilter(this);

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 4, 0, 0);
    m_title = new Text(QString(), Font::system(20, QFont::ExtraBold), Text::text);
    headerRow->addWidget(m_title, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    m_done = new TextButton(QStringLiteral("Done"));
    // Done does nothing when no dismiss callback was given.
    connect(m_done, &QAbstractButton::clicked, this, [dismiss] {
        if (dismiss)
            dismiss();
    });
    headerRow->addWidget(m_done, 0, Qt::AlignVCenter);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bodyLayout->addWidget(header);

    auto* previewCard = new StyleCard(6, 0);
    m_preview = new DrawingPreview;
    previewCard->layout()->addWidget(m_preview);
    bodyLayout->addWidget(previewCard);

    // Label card (text drawings).
    auto* textCard = new StyleCard(14, 10);
    textCard->layout()->addWidget(new Text(QStringLiteral("Label"), Font::system(12, QFont::DemiBold), Text::secondary));
    auto* textField = new LabelEntry;
    textField->setObjectName(QStringLiteral("text"));
    textField->setAccessibleName(QStringLiteral("Label"));
    textField->setPlaceholderText(QStringLiteral("Text"));
    textField->setFont(Font::system(14));
    // textEdited fires only for the user's typing, not for the updater's setText, so writing the
    // text back cannot loop.
    connect(textField, &QLineEdit::textEdited, this, [this](const QString& t) { writeText(t); });
    textCard->layout()->addWidget(textField);
    bodyLayout->addWidget(textCard);

    // Colour card.
    auto* colourCard = new StyleCard(14, 12);
    colourCard->layout()->addWidget(new Text(QStringLiteral("Colour"), Font::system(12, QFont::DemiBold), Text::secondary));
    // Like every handler below, this reads the current style, changes one field and writes the
    // whole style back, so the other fields keep the model's values.
    auto* colours = new SwatchRow([this](std::uint32_t v) {
        DrawStyle s = style();
        s.colorHex = v;
        writeStyle(s);
    });
    colours->setObjectName(QStringLiteral("colour swatches"));
    colours->setAccessibleName(QStringLiteral("Colour"));
    // Added as a SwatchItem, which parents the row to the card, so that the circles line up with
    // the card's text instead of with the ring room.
    colourCard->layout()->addItem(new SwatchItem(colours, colourCard));
    bodyLayout->addWidget(colourCard);

    // Line card.
    auto* lineCard = new StyleCard(14, 14);
    Text* thicknessValue = nullptr;
    auto* thicknessRow = valueRow(QStringLiteral("Thickness"), &thicknessValue);
    // Thickness runs from 1 to 5 in steps of 0.5.
    auto* thickness = new VLDesign::VLSlider(1, 5, 0.5);
    thickness->setObjectName(QStringLiteral("Thickness"));
    thickness->setAccessibleName(QStringLiteral("Thickness"));
    auto* rule1 = new Rule;
    auto* dashedRow = new QWidget;
    auto* dashedLayout = new QHBoxLayout(dashedRow);
    dashedLayout->setContentsMargins(0, 0, 0, 0);
    dashedLayout->addWidget(new Text(QStringLiteral("Dashed"), Font::system(13), Text::text));
    dashedLayout->addStretch(1);
    auto* dashed = new VLDesign::VLSwitch(false);
    dashed->setObjectName(QStringLiteral("Dashed"));
    dashed->setAccessibleName(QStringLiteral("Dashed"));
    dashedLayout->addWidget(dashed);
    auto* rule2 = new Rule;
    Text* opacityValue = nullptr;
    auto* opacityRow = valueRow(QStringLiteral("Opacity"), &opacityValue);
    // Runs from 20% to fully opaque in 5% steps. Unlike thickness and dashed, these rows stay
    // visible for text drawings.
    auto* opacity = new VLDesign::VLSlider(0.2, 1, 0.05);
    opacity->setObjectName(QStringLiteral("Opacity"));
    opacity->setAccessibleName(QStringLiteral("Opacity"));
    for (QWidget* w : {thicknessRow, static_cast<QWidget*>(thickness), static_cast<QWidget*>(rule1), dashedRow,
                       static_cast<QWidget*>(rule2), opacityRow, static_cast<QWidget*>(opacity)})
        lineCard->layout()->addWidget(w);
    bodyLayout->addWidget(lineCard);
    connect(thickness, &VLDesign::VLSlider::valueEdited, this, [this](double width) {
        DrawStyle s = style();
        s.lineWidth = width;
        writeStyle(s);
    });
    connect(dashed, &VLDesign::VLSwitch::isOnEdited, this, [this](bool on) {
        DrawStyle s = style();
        s.dashed = on;
        writeStyle(s);
    });
    connect(opacity, &VLDesign::VLSlider::valueEdited, this, [this](double value) {
        DrawStyle s = style();
        s.opacity = value;
        writeStyle(s);
    });

    // Font card (text drawings).
    auto* fontCard = new StyleCard(14, 12);
    Text* fontValue = nullptr;
    fontCard->layout()->addWidget(valueRow(QStringLiteral("Font Size"), &fontValue));
    auto* fontSize = new VLDesign::VLSlider(10, 32, 1);
    fontSize->setObjectName(QStringLiteral("Font Size"));
    fontSize->setAccessibleName(QStringLiteral("Font Size"));
    fontCard->layout()->addWidget(fontSize);
    bodyLayout->addWidget(fontCard);
    connect(fontSize, &VLDesign::VLSlider::valueEdited, this, [this](double value) {
        DrawStyle s = style();
        const double size = drawingstyle::fontSizeFromSlider(value);
        // Positions that round to the size already stored write nothing, so a drag within one
        // whole number makes no model update.
        if (s.fontSize == size)
            return;
        s.fontSize = size;
        writeStyle(s);
    });

    // Fill card (rectangles).
    auto* fillCard = new StyleCard(14, 12);
    fillCard->layout()->addWidget(new Text(QStringLiteral("Fill"), Font::system(12, QFont::DemiBold), Text::secondary));
    auto* fills = new SwatchRow([this](std::uint32_t v) {
        DrawStyle s = style();
        s.fillColorHex = v;
        writeStyle(s);
    });
    fills->setObjectName(QStringLiteral("fill swatches"));
    fills->setAccessibleName(QStringLiteral("Fill"));
    fillCard->layout()->addItem(new SwatchItem(fills, fillCard));
    Text* fillValue = nullptr;
    fillCard->layout()->addWidget(valueRow(QStringLiteral("Fill Opacity"), &fillValue));
    // Fill opacity runs from 0 to 60% in steps of 2%.
    auto* fillOpacity = new VLDesign::VLSlider(0, 0.6, 0.02);
    fillOpacity->setObjectName(QStringLiteral("Fill Opacity"));
    fillOpacity->setAccessibleName(QStringLiteral("Fill Opacity"));
    fillCard->layout()->addWidget(fillOpacity);
    bodyLayout->addWidget(fillCard);
    connect(fillOpacity, &VLDesign::VLSlider::valueEdited, this, [this](double value) {
        DrawStyle s = style();
        s.fillOpacity = value;
        writeStyle(s);
    });

    auto* footnote = new Text(QStringLiteral("Saved as the default for this tool."), Font::system(11), Text::quiet);
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bodyLayout->addWidget(footnote);

    // The single updater. It copies the widget pointers it needs and sets every control from the
    // current style, so the sheet holds no values of its own.
    m_updaters.push_back([=, this] {
        const auto drawing = m_chart.selectedDrawing();
        // With no selection, no tool is passed, and sectionsFor treats that as a drawing that is
        // neither text nor a rectangle.
        const auto sections = drawingstyle::sectionsFor(drawing ? std::optional(drawing->tool) : std::nullopt);
        m_title->setText(sections.title);
        // Where the column scrolls it is a Tab stop: it reads as the sheet.
        m_scroll->scrollArea()->setAccessibleName(sections.title);
        const DrawStyle s = style();
        const QString text = drawing ? drawing->text : QString();
        m_preview->show(s, sections.text, text);
        textCard->setVisible(sections.text);
        fontCard->setVisible(sections.text);
        fillCard->setVisible(sections.fill);
        // Only the thickness and dashed rows hide for text; the opacity rows stay for every tool.
        for (QWidget* w : {thicknessRow, static_cast<QWidget*>(thickness), static_cast<QWidget*>(rule1), dashedRow,
                           static_cast<QWidget*>(rule2)})
            w->setVisible(sections.thickness);
        // setText moves the cursor to the end, so it is skipped when the field already shows the
        // drawing's text, as it does after the user's own typing has reached the model.
        if (textField->text() != text)
            textField->setText(text);
        colours->setSelected(s.colorHex);
        fills->setSelected(s.fillColorHex);
        thicknessValue->setText(drawingstyle::thicknessText(s.lineWidth));
        opacityValue->setText(drawingstyle::percentText(s.opacity));
        fontValue->setText(drawingstyle::fontSizeText(s.fontSize));
        fillValue->setText(drawingstyle::percentText(s.fillOpacity));
        thickness->setValue(s.lineWidth);
        opacity->setValue(s.opacity);
        // An absent font size places the slider at 12.
        fontSize->setValue(s.fontSize.value_or(12));
        fillOpacity->setValue(s.fillOpacity);
        dashed->setIsOn(s.dashed);
    });

    // A changed drawing list can change the selected drawing's style or text, and a changed
    // selection can change the tool and with it the sections.
    connect(&m_chart, &ChartViewModel::drawingsBySymbolChanged, this, &DrawingStyleSheet::refresh);
    connect(&m_chart, &ChartViewModel::selectedDrawingIDChanged, this, &DrawingStyleSheet::refresh);
    refresh();
}

QString DrawingStyleSheet::title() const
{
    return m_title->text();
}

VLDesign::Shadow DrawingStyleSheet::shadow() const
{
    // The modal shade for the current appearance, offset 8 pt downward.
    return {VLDesign::Shade::modal(Env::palette(this).isDark()), 30, QPointF(0, 8)};
}

QSize DrawingStyleSheet::sizeHint() const
{
    // The width is fixed; the height is the clamped column height from heightForWidth.
    return {sheetWidth, heightForWidth(sheetWidth)};
}

// The column's height, between the sheet's bounds; taller columns scroll.
int DrawingStyleSheet::heightForWidth(int width) const
{
    // Uses the column's height-for-width when it has one, otherwise its size hint.
    const int natural =
        m_column->hasHeightForWidth() ? m_column->heightForWidth(width) : m_column->sizeHint().height();
    // A column taller than maximumSheetHeight is cut to that height and the rest scrolls; a short
    // one is raised to minimumSheetHeight.
    return std::clamp(natural, minimumSheetHeight, maximumSheetHeight);
}

bool DrawingStyleSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Sections come and go with the selection: the sheet's height follows.
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return VLDesign::detail::Card::eventFilter(watched, event);
}

void DrawingStyleSheet::resizeEvent(QResizeEvent* event)
{
    VLDesign::detail::Card::resizeEvent(event);
    // With no layout on the sheet, the scroll view has to be sized by hand to cover it at every
    // resize.
    m_scroll->setGeometry(rect());
}

void DrawingStyleSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the rounded fill is painted here; the cards and controls draw themselves inside the
    // scrolled column.
    painter.fillPath(VLDesign::roundedRectPath(rect(), cornerRadius()), Env::palette(this).sheetFill());
}

DrawStyle DrawingStyleSheet::style() const
{
    const auto drawing = m_chart.selectedDrawing();
    // Without a selection the fallback is returned, so the handlers then write fallbackStyle with
    // one field changed.
    return drawing ? drawing->style : drawingstyle::fallbackStyle();
}

void DrawingStyleSheet::writeStyle(const DrawStyle& style)
{
    // Writes through the model; the sheet's controls change only when the model's change signals
    // reach refresh.
    m_chart.updateSelectedStyle(style);
}

void DrawingStyleSheet::writeText(const QString& text)
{
    // The label is cut to maxTextLength before it reaches the model.
    m_chart.updateSelectedText(drawingstyle::cutText(text));
}

void DrawingStyleSheet::refresh()
{
    // Runs the constructor's updater, which re-reads the whole style and selection on every call.
    for (const auto& update : m_updaters)
        update();
}

} // namespace velmo::chart
