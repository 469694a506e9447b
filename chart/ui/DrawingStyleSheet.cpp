/*
 * Builds the modal that edits the selected drawing's style: a live preview, then cards for label
 * text, colour, line thickness, dashing and opacity, font size and rectangle fill. Each card is
 * shown or hidden by sectionsFor the drawing's tool. Each control reads the current style from the
 * chart model, changes one field and writes the whole style back; the sheet keeps no copy. One
 * updater closure runs on drawing and selection changes and pushes the model back into every
 * control. The sliders' signals are blocked while it does, so a refresh does not write the style
 * again.
 */
#include "chart/ui/DrawingStyleSheet.h"

#include "chart/layout/DrawingGeometry.h"
#include "chart/model/ChartViewModel.h"
#include "chart/render/detail/PaintKit.h"
#include "chart/ui/IndicatorSettingsRules.h"
#include "design/CFormat.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLButton.h"
#include "design/VLSwitch.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <cmath>

namespace velmo::chart {

namespace Env = VLDesign::Env;
namespace Font = VLDesign::Font;

namespace drawingstyle {

// The style the sheet shows when no drawing is selected.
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

Sections sectionsFor(std::optional<DrawTool> tool)
{
    // A text tool gets only the text sections. Every other tool, and no tool at all, gets the line
    // section, with fill only for rectangles.
    if (tool == DrawTool::text)
        return {QStringLiteral("Text Style"), true, false, false};
    return {QStringLiteral("Drawing Style"), false, true, tool == DrawTool::rectangle};
}

QString thicknessText(double width)
{
    // Non-finite widths show a dash; otherwise one decimal, so 1.6 shows as "1.6".
    if (!std::isfinite(width))
        return QStringLiteral("–");
    return VLDesign::cFormat("%.1f", width);
}

namespace {
QString wholeText(double value)
{
    // Truncates toward zero, so 12.9 gives 12 and −0.5 gives 0. Non-finite values, and magnitudes
    // of 1e15 or more, show a dash, which keeps the cast within qlonglong.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return QStringLiteral("–");
    return QString::number(static_cast<qlonglong>(std::trunc(value)));
}
} // namespace

QString percentText(double value)
{
    // A fraction becomes a truncated whole percent: 0.5 gives "50%".
    return wholeText(value * 100) + u'%';
}

QString fontSizeText(std::optional<double> size)
{
    // A drawing without a font size shows 12 px, the same default that the preview and the font
    // slider use.
    return wholeText(size.value_or(12)) + QStringLiteral(" px");
}

double fontSizeFromSlider(double value)
{
    return std::round(value);
}

QString cutText(const QString& text)
{
    // Every edit of the label passes through here before it reaches the model, capped at
    // maxTextLength by sheetrules::cutGraphemes.
    return sheetrules::cutGraphemes(text, maxTextLength);
}

} // namespace drawingstyle

namespace {

QColor withOpacity(std::uint32_t rgb, double opacity)
{
    // Only the low 24 bits carry colour. Opacity is clamped to 0…1, and a non-finite opacity
    // counts as fully opaque.
    QColor c = sheetrules::colourOf(rgb & 0xFFFFFF);
    c.setAlphaF(static_cast<float>(std::clamp(std::isfinite(opacity) ? opacity : 1.0, 0.0, 1.0)));
    return c;
}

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
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VLDesign::Palette palette = Env::palette(this);
        // The border is inset half a pixel with radius 21.5, so the 1 pt stroke sits inside the
        // 22-radius fill.
        painter.fillPath(VLDesign::roundedRectPath(rect(), 22), palette.sheetCard());
        painter.strokePath(VLDesign::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 21.5),
                           QPen(palette.sheetCardBorder(), 1));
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
        // The role's colour is taken from the design palette at each paint, so a palette change
        // shows on the next repaint.
        QPalette qp = palette();
        qp.setColor(QPalette::WindowText, m_role == text ? p.text() : m_role == secondary ? p.textSecondary() : p.textQuiet());
        setPalette(qp);
        QLabel::paintEvent(event);
    }

private:
    Role m_role;
};

class Rule : public QWidget {
public:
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
    explicit SwatchRow(std::function<void(std::uint32_t)> pick) : m_pick(std::move(pick))
    {
        // Seven 28 pt swatches with six 12 pt gaps and a 4 pt margin on each side make 276×36.
        // swatchRect's 40 pt stride is one swatch plus one gap.
        setFixedSize(7 * 28 + 6 * 12 + 8, 28 + 8);
        setCursor(Qt::PointingHandCursor);
    }
    void setSelected(std::uint32_t value)
    {
        if (m_selected == value)
            return;
        m_selected = value;
        update();
    }
    QRectF swatchRect(int i) const { return {4.0 + i * 40.0, 4.0, 28, 28}; }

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
            // White is outlined in the tile border colour so it stays visible against the card.
            if (value == 0xFFFFFF) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(palette.sheetTileBorder(), 1));
                painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            // The comparison uses 24 bits, so a stored colour with high bits set still marks its
            // swatch. The initial 0xFFFFFFFF masks to white until refresh sets the real selection
            // during construction.
            if ((m_selected & 0xFFFFFF) == value) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(palette.accent(), 3));
                painter.drawEllipse(r.adjusted(-1.5, -1.5, 1.5, 1.5));
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Picks on release inside a swatch; a release in a gap picks nothing.
        for (int i = 0; i < 7; ++i)
            if (swatchRect(i).contains(event->position()))
                m_pick(drawingstyle::swatches[static_cast<std::size_t>(i)]);
    }

private:
    std::function<void(std::uint32_t)> m_pick;
    std::uint32_t m_selected = 0xFFFFFFFF;
};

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

// A slider over lo…hi in whole steps.
QSlider* slider(double lo, double hi, double step)
{
    auto* s = new QSlider(Qt::Horizontal);
    // Positions run from 0 to (hi−lo)/step, so thickness 1…5 in steps of 0.5 gives 0…8. The
    // handlers map a position back as lo + i·step.
    s->setRange(0, static_cast<int>(std::lround((hi - lo) / step)));
    s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return s;
}

int sliderPosition(double value, double lo, double hi, double step)
{
    if (!std::isfinite(value))
        return 0;
    // The value is clamped into range and rounded to the nearest step: opacity 0.63 gives
    // (0.63−0.2)/0.05 = 8.6, which rounds to 9. NaN maps to 0.
    return static_cast<int>(std::lround((std::clamp(value, lo, hi) - lo) / step));
}

} // namespace

DrawingPreview::DrawingPreview(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DrawingPreview::show(const DrawStyle& style, bool isText, const QString& text)
{
    m_style = style;
    m_isText = isText;
    m_text = text;
    update();
}

QList<qreal> DrawingPreview::dashPoints() const
{
    // Text previews and solid lines get no dash pattern; dashed lines use 6 on, 4 off, as in
    // paintEvent.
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
        // The font size is clamped to 1…200 for the preview only; the stored size is untouched.
        QFont font = Font::system(std::clamp(m_style.fontSize.value_or(12), 1.0, 200.0));
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text.isEmpty() ? QStringLiteral("Text") : m_text);
        return;
    }
    const double width = drawingLineWidth(m_style);
    const QPen pen = m_style.dashed ? detail::strokePen(colour, width, {6, 4}) : detail::strokePen(colour, width);
    painter.setPen(pen);
    const qreal y = height() / 2.0;
    // A width of zero or less collapses the line to the single point x 16.
    painter.drawLine(QPointF(16, y), QPointF(width > 0 ? this->width() - 16 : 16, y));
}

// The title comes from sectionsFor the drawing selected at construction; later refreshes do not
// change it. Done calls the same dismiss.
DrawingStyleSheet::DrawingStyleSheet(ChartViewModel& chart, std::function<void()> dismiss, QWidget* parent)
    : VLModal(drawingstyle::sectionsFor(chart.selectedDrawing() ? std::optional(chart.selectedDrawing()->tool)
                                                                 : std::nullopt)
                  .title,
              sheetWidth, dismiss, {},
              {new VLDesign::VLButton(QStringLiteral("Done"), std::nullopt, VLDesign::VLTone::primary, false, true,
                                      dismiss)},
              parent)
    , m_chart(chart)
{
    // The cards are stacked into the modal's body box layout in display order.
    auto* bodyLayout = qobject_cast<QBoxLayout*>(body()->layout());
    bodyLayout->setSpacing(14);

    auto* previewCard = new StyleCard(6, 0);
    m_preview = new DrawingPreview;
    previewCard->layout()->addWidget(m_preview);
    bodyLayout->addWidget(previewCard);

    // Label card (text drawings).
    auto* textCard = new StyleCard(14, 10);
    textCard->layout()->addWidget(new Text(QStringLiteral("Label"), Font::system(12, QFont::DemiBold), Text::secondary));
    auto* textField = new QLineEdit;
    textField->setObjectName(QStringLiteral("text"));
    textField->setFrame(false);
    textField->setPlaceholderText(QStringLiteral("Text"));
    textField->setFont(Font::system(14));
    textField->setStyleSheet(QStringLiteral("background: transparent;"));
    // textEdited fires only for user edits, so the updater's setText does not write the text back
    // to the model.
    connect(textField, &QLineEdit::textEdited, this, [this](const QString& t) { writeText(t); });
    textCard->layout()->addWidget(textField);
    bodyLayout->addWidget(textCard);

    // Colour card.
    auto* colourCard = new StyleCard(14, 12);
    colourCard->layout()->addWidget(new Text(QStringLiteral("Colour"), Font::system(12, QFont::DemiBold), Text::secondary));
    auto* colours = new SwatchRow([this](std::uint32_t v) {
        DrawStyle s = style();
        s.colorHex = v;
        writeStyle(s);
    });
    colours->setObjectName(QStringLiteral("colour swatches"));
    colourCard->layout()->addWidget(colours);
    bodyLayout->addWidget(colourCard);

    // Line card.
    auto* lineCard = new StyleCard(14, 14);
    Text* thicknessValue = nullptr;
    auto* thicknessRow = valueRow(QStringLiteral("Thickness"), &thicknessValue);
    auto* thickness = slider(1, 5, 0.5);
    thickness->setObjectName(QStringLiteral("Thickness"));
    auto* rule1 = new Rule;
    auto* dashedRow = new QWidget;
    auto* dashedLayout = new QHBoxLayout(dashedRow);
    dashedLayout->setContentsMargins(0, 0, 0, 0);
    dashedLayout->addWidget(new Text(QStringLiteral("Dashed"), Font::system(13), Text::text));
    dashedLayout->addStretch(1);
    auto* dashed = new VLDesign::VLSwitch(false);
    dashed->setObjectName(QStringLiteral("Dashed"));
    dashedLayout->addWidget(dashed);
    auto* rule2 = new Rule;
    Text* opacityValue = nullptr;
    auto* opacityRow = valueRow(QStringLiteral("Opacity"), &opacityValue);
    auto* opacity = slider(0.2, 1, 0.05);
    opacity->setObjectName(QStringLiteral("Opacity"));
    for (QWidget* w : {thicknessRow, static_cast<QWidget*>(thickness), static_cast<QWidget*>(rule1), dashedRow,
                       static_cast<QWidget*>(rule2), opacityRow, static_cast<QWidget*>(opacity)})
        lineCard->layout()->addWidget(w);
    bodyLayout->addWidget(lineCard);
    connect(thickness, &QSlider::valueChanged, this, [this](int i) {
        DrawStyle s = style();
        // Position i maps back to 1 + 0.5·i, so 3 gives 2.5. The style is written only when this
        // changes it.
        s.lineWidth = 1 + i * 0.5;
        if (s != style())
            writeStyle(s);
    });
    connect(dashed, &VLDesign::VLSwitch::isOnEdited, this, [this](bool on) {
        DrawStyle s = style();
        s.dashed = on;
        writeStyle(s);
    });
    connect(opacity, &QSlider::valueChanged, this, [this](int i) {
        DrawStyle s = style();
        s.opacity = 0.2 + i * 0.05;
        // Compared by slider position rather than by value. A stored opacity between steps, such
        // as 0.63 at position 9, is rewritten only when the slider reaches a different step.
        if (sliderPosition(style().opacity, 0.2, 1, 0.05) != i)
            writeStyle(s);
    });

    // Font card (text drawings).
    auto* fontCard = new StyleCard(14, 12);
    Text* fontValue = nullptr;
    fontCard->layout()->addWidget(valueRow(QStringLiteral("Font Size"), &fontValue));
    auto* fontSize = slider(10, 32, 1);
    fontSize->setObjectName(QStringLiteral("Font Size"));
    fontCard->layout()->addWidget(fontSize);
    bodyLayout->addWidget(fontCard);
    connect(fontSize, &QSlider::valueChanged, this, [this](int i) {
        DrawStyle s = style();
        // 10 + i recovers the size, so position 6 gives 16. An equal size is not written again.
        const double size = drawingstyle::fontSizeFromSlider(10 + i);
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
    fillCard->layout()->addWidget(fills);
    Text* fillValue = nullptr;
    fillCard->layout()->addWidget(valueRow(QStringLiteral("Fill Opacity"), &fillValue));
    auto* fillOpacity = slider(0, 0.6, 0.02);
    fillOpacity->setObjectName(QStringLiteral("Fill Opacity"));
    fillCard->layout()->addWidget(fillOpacity);
    bodyLayout->addWidget(fillCard);
    connect(fillOpacity, &QSlider::valueChanged, this, [this](int i) {
        DrawStyle s = style();
        // Position i gives i·0.02 over 0…0.6, so position 6 gives 0.12, the fallback fill.
        s.fillOpacity = i * 0.02;
        if (sliderPosition(style().fillOpacity, 0, 0.6, 0.02) != i)
            writeStyle(s);
    });

    auto* footnote = new Text(QStringLiteral("Saved as the default for this tool."), Font::system(11), Text::quiet);
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bodyLayout->addWidget(footnote);

    // The single updater that every refresh runs. The opacity row and its slider are outside the
    // visibility list, so they stay visible for every tool, text included.
    m_updaters.push_back([=, this] {
        const auto drawing = m_chart.selectedDrawing();
        const auto sections = drawingstyle::sectionsFor(drawing ? std::optional(drawing->tool) : std::nullopt);
        const DrawStyle s = style();
        const QString text = drawing ? drawing->text : QString();
        m_preview->show(s, sections.text, text);
        textCard->setVisible(sections.text);
        fontCard->setVisible(sections.text);
        fillCard->setVisible(sections.fill);
        for (QWidget* w : {thicknessRow, static_cast<QWidget*>(thickness), static_cast<QWidget*>(rule1), dashedRow,
                           static_cast<QWidget*>(rule2)})
            w->setVisible(sections.thickness);
        // setText is called only on a real difference, so the field's cursor is not reset while
        // the user types.
        if (textField->text() != text)
            textField->setText(text);
        colours->setSelected(s.colorHex);
        fills->setSelected(s.fillColorHex);
        thicknessValue->setText(drawingstyle::thicknessText(s.lineWidth));
        opacityValue->setText(drawingstyle::percentText(s.opacity));
        fontValue->setText(drawingstyle::fontSizeText(s.fontSize));
        fillValue->setText(drawingstyle::percentText(s.fillOpacity));
        // Blocking the sliders stops these setValue calls from firing the handlers above and
        // writing the style back.
        const QSignalBlocker b1(thickness), b2(opacity), b3(fontSize), b4(fillOpacity);
        thickness->setValue(sliderPosition(s.lineWidth, 1, 5, 0.5));
        opacity->setValue(sliderPosition(s.opacity, 0.2, 1, 0.05));
        fontSize->setValue(sliderPosition(s.fontSize.value_or(12), 10, 32, 1));
        fillOpacity->setValue(sliderPosition(s.fillOpacity, 0, 0.6, 0.02));
        dashed->setIsOn(s.dashed);
    });

    // The sheet refreshes on any drawing change and on selection change, so it follows the model
    // whoever edits it.
    connect(&m_chart, &ChartViewModel::drawingsBySymbolChanged, this, &DrawingStyleSheet::refresh);
    connect(&m_chart, &ChartViewModel::selectedDrawingIDChanged, this, &DrawingStyleSheet::refresh);
    refresh();
}

DrawStyle DrawingStyleSheet::style() const
{
    const auto drawing = m_chart.selectedDrawing();
    // With no drawing selected, every control shows fallbackStyle.
    return drawing ? drawing->style : drawingstyle::fallbackStyle();
}

void DrawingStyleSheet::writeStyle(const DrawStyle& style)
{
    m_chart.updateSelectedStyle(style);
}

void DrawingStyleSheet::writeText(const QString& text)
{
    m_chart.updateSelectedText(drawingstyle::cutText(text));
}

void DrawingStyleSheet::refresh()
{
    // Runs each updater in order, syncing every control with the model.
    for (const auto& update : m_updaters)
        update();
}

} // namespace velmo::chart
