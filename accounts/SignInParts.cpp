/*
 * Implements the sign-in card's painted widgets and its small layout helpers. Every paint reads
 * colours from the design palette of the widget itself, so the same widget follows light and dark
 * themes. GlassBox draws the shared rounded frame; PlainInput puts a frameless QLineEdit inside it
 * or, in snapshot mode, paints a static text in the editor's place. WrappedText measures and
 * paints through one layout routine, so the height it reports matches what it draws. VLMark loads
 * its image once per process, registering this library's resources first.
 */
#include "accounts/SignInParts.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

// Resources of a static library are registered by hand, outside any namespace.
static void registerAccountsResources() { Q_INIT_RESOURCE(accounts); }

namespace velmo::signin {

namespace {

// Takes 0–255 channels and a separate 0–1 alpha; e.g. rgb(255, 255, 255, 0.62) is white at 62%
// opacity, which is the light cardFill.
QColor rgb(int r, int g, int b, qreal alpha = 1)
{
    QColor c = QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f);
    c.setAlphaF(float(alpha));
    return c;
}

QColor white(qreal alpha) { return rgb(255, 255, 255, alpha); }

VLDesign::Palette paletteOf(const QWidget* widget) { return VLDesign::Env::palette(widget); }

constexpr qreal kInputHeight = 47;
constexpr qreal kInputPadding = 12;

} // namespace

// The dark value is a fixed half-opaque blue-grey; only the light value is plain white at a set
// opacity.
QColor cardFill(bool dark) { return dark ? rgb(30, 37, 66, 0.5) : white(0.62); }

// In the dark palette `opacity` is ignored and the fill is always 42% opaque.
QColor listGlass(bool dark, qreal opacity) { return dark ? rgb(40, 48, 80, 0.42) : white(opacity); }

// In the dark palette the edge is always white at 8%; the light edge takes `opacity`.
QColor glassEdge(bool dark, qreal opacity) { return dark ? white(0.08) : rgb(120, 130, 160, opacity); }

// --- GlassBox ---

GlassBox::GlassBox(qreal radius, qreal fillOpacity, qreal edgeOpacity, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fillOpacity(fillOpacity), m_edgeOpacity(edgeOpacity)
{
}

void GlassBox::setEdge(std::optional<QColor> edge)
{
    m_edge = edge;
    update();
}

void GlassBox::paintEvent(QPaintEvent*)
{
    const bool dark = paletteOf(this).isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel stroke on whole pixels, so it is not half cut off
    // at the widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = VLDesign::roundedRectPath(box, m_radius);
    p.fillPath(path, listGlass(dark, m_fillOpacity));
    // An edge set through setEdge wins; clearing it with nullopt brings back the palette-based
    // glassEdge.
    p.setPen(QPen(m_edge.value_or(glassEdge(dark, m_edgeOpacity)), 1));
    p.drawPath(path);
}

// --- PlainInput ---

PlainInput::PlainInput(const QString& placeholder, Kind kind, bool staticInSnapshot, QWidget* parent)
    : GlassBox(11, 0.55, 0.16, parent), m_placeholder(placeholder), m_kind(kind), m_staticInSnapshot(staticInSnapshot)
{
    setFixedHeight(int(kInputHeight));
    // Created without a parent; adding it to the row at 231 makes it a child of this input.
    m_editor = new QLineEdit;
    m_editor->setFrame(false);
    m_editor->setPlaceholderText(placeholder);
    m_editor->setFont(VLDesign::Font::system(16));
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->setTextMargins(0, 0, 0, 0);
    if (kind == Kind::secure)
        m_editor->setEchoMode(QLineEdit::Password);
    auto* row = new QHBoxLayout(this);
    // A line edit keeps 2 points of its own before the text.
    row->setContentsMargins(int(kInputPadding) - 2, 0, int(kInputPadding) - 2, 0);
    row->addWidget(m_editor);
    // Only textEdited is forwarded, which fires for user typing and not for setText, so
    // programmatic writes emit nothing.
    connect(m_editor, &QLineEdit::textEdited, this, &PlainInput::edited);
    // Colours and editor visibility are set once here and again on each environment change or
    // show.
    applyEnvironment();
}

QString PlainInput::text() const { return m_editor->text(); }

void PlainInput::setText(const QString& text)
{
    // Leaves the editor untouched when the text already matches.
    if (m_editor->text() != text)
        m_editor->setText(text);
    // In snapshot mode the text is painted by this widget, not the hidden editor, so a repaint is
    // needed to show the new value.
    if (showsStatic())
        update();
}

// Both the per-input flag and the environment's snapshot mode must be on.
bool PlainInput::showsStatic() const { return m_staticInSnapshot && VLDesign::Env::snapshotMode(this); }

QString PlainInput::staticText() const
{
    const QString text = m_editor->text();
    // An empty input shows its placeholder, even when it is secure.
    if (text.isEmpty())
        return m_placeholder;
    // One bullet per character, so a four-character password shows four bullets.
    if (m_kind == Kind::secure)
        return QString(text.size(), QChar(0x2022));
    return text;
}

bool PlainInput::event(QEvent* event)
{
    // The environment's values are applied again on a change and on show, so palette and snapshot
    // mode stay current.
    if (VLDesign::Environment::isChange(event) || event->type() == QEvent::Show)
        applyEnvironment();
    return GlassBox::event(event);
}

void PlainInput::applyEnvironment()
{
    const VLDesign::Palette palette = paletteOf(this);
    QPalette colours = m_editor->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette.text());
    colours.setColor(QPalette::PlaceholderText, palette.muted());
    colours.setColor(QPalette::Highlight, palette.selection());
    colours.setColor(QPalette::HighlightedText, palette.text());
    m_editor->setPalette(colours);
    // Hiding the editor in snapshot mode keeps it from covering the static text painted in
    // paintEvent.
    m_editor->setVisible(!showsStatic());
}

void PlainInput::paintEvent(QPaintEvent* event)
{
    GlassBox::paintEvent(event);
    if (!showsStatic())
        return;
    const VLDesign::Palette palette = paletteOf(this);
    QPainter p(this);
    p.setFont(VLDesign::Font::system(16));
    // Muted while the placeholder stands in for empty text, as the editor shows its own
    // placeholder.
    p.setPen(m_editor->text().isEmpty() ? palette.muted() : palette.text());
    const QRectF area = QRectF(rect()).adjusted(kInputPadding, 0, -kInputPadding, 0);
    // The text is cut with an ellipsis to fit the padded area rather than running under the frame.
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(staticText(), Qt::ElideRight, int(area.width())));
}

// --- PrimaryButton ---

PrimaryButton::PrimaryButton(const QString& title, QWidget* parent) : QAbstractButton(parent), m_title(title)
{
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    VLDesign::keyboardButton(this, title, 12);
}

void PrimaryButton::setTitle(const QString& title)
{
    // An unchanged title does nothing; a new one also becomes the accessible name.
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    update();
}

QSize PrimaryButton::sizeHint() const { return {200, 46}; }

void PrimaryButton::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = paletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled dimming takes precedence over the pressed look.
    if (!isEnabled())
        p.setOpacity(0.5);
    else if (isDown())
        p.setOpacity(0.85);
    // 45.5 points high, centred in the widget's whole pixels.
    QRectF box(0, 0, width(), 45.5);
    // Centring 45.5 in a 46-high widget puts the box at y 0.25, so its top and bottom edges are
    // antialiased evenly.
    box.moveCenter(QRectF(rect()).center());
    p.fillPath(VLDesign::roundedRectPath(box, 14), palette.accent());
    p.setPen(Qt::white);
    p.setFont(VLDesign::Font::system(15, QFont::Bold));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_title);
    // Opacity is restored so the focus ring is drawn at full strength, even on a disabled or
    // pressed button.
    p.setOpacity(1);
    VLDesign::FocusRing::paint(p, this, box, 14, true);
}

// --- TextButton ---

TextButton::TextButton(const QString& title, qreal points, std::optional<QFont::Weight> weight, Role role,
                       QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_role(role)
{
    // Not setText(): that would take an "&" for a mnemonic.
    setFont(VLDesign::Font::system(points, weight));
    setCursor(Qt::PointingHandCursor);
    VLDesign::keyboardButton(this, title, 4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The title's width and height plus room on each side for the focus ring around the text.
    return {int(std::ceil(metrics.horizontalAdvance(m_title) + 2 * VLDesign::FocusRing::textRoomX)),
            int(std::ceil(metrics.height() + 2 * VLDesign::FocusRing::textRoomY))};
}

void TextButton::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = paletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (isDown())
        p.setOpacity(0.7);
    // Calls the stored palette member, so a role change takes effect on the next paint.
    p.setPen((palette.*m_role)());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_title);
    p.setOpacity(1);
    VLDesign::FocusRing::paint(p, this);
}

// --- CheckBox ---

CheckBox::CheckBox(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
    VLDesign::keyboardButton(this, QStringLiteral("Keep Me Signed In"), 4);
}

QSize CheckBox::sizeHint() const { return {16, 16}; }

void CheckBox::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = paletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 16-pixel widget gives a 13-pixel box starting at 1.5, leaving a margin around it.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QPainterPath path = VLDesign::roundedRectPath(box, 3.5);
    if (isChecked()) {
        p.fillPath(path, palette.accent());
        QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        const QPointF o = box.topLeft();
        const qreal s = box.width();
        // Tick points are fractions of the box side; with s = 13 the first point lies 3.12 right
        // and 6.76 down from the box's top left.
        p.drawPolyline(QPolygonF{o + QPointF(0.24 * s, 0.52 * s), o + QPointF(0.43 * s, 0.7 * s),
                                 o + QPointF(0.76 * s, 0.3 * s)});
    } else {
        // Unchecked, the box is glass at 70% in the light palette with a 1-pixel border.
        p.fillPath(path, listGlass(palette.isDark(), 0.7));
        p.setPen(QPen(palette.border(), 1));
        p.drawPath(path);
    }
    VLDesign::FocusRing::paint(p, this);
}

// --- WrappedText ---

WrappedText::WrappedText(const QString& text, const QFont& font, Role role, qreal lineSpacing, Qt::Alignment align,
                         qreal opacity, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_role(role), m_lineSpacing(lineSpacing), m_align(align),
      m_opacity(opacity)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // With a layout width set, the fixed height is recomputed for the new text; otherwise
    // updateGeometry lets the layout ask heightForWidth again.
    if (m_layoutWidth > 0)
        setFixedHeight(heightForWidth(m_layoutWidth));
    updateGeometry();
    update();
}

void WrappedText::setLayoutWidth(int width)
{
    m_layoutWidth = width;
    setFixedHeight(heightForWidth(width));
}

void WrappedText::setRole(Role role)
{
    m_role = role;
    update();
}

qreal WrappedText::layOut(QPainter* painter, qreal width) const
{
    qreal y = 0;
    // Each "\n" starts a new paragraph laid out on its own, but the y position runs on across
    // paragraphs.
    const QStringList paragraphs = m_text.split(u'\n');
    bool first = true;
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // Spacing goes between lines, never before the first; three 16-high lines with spacing
            // 4 give 16·3 + 4·2 = 56.
            if (!first)
                y += m_lineSpacing;
            first = false;
            qreal x = 0;
            // Centred lines get half the leftover width on the left; right-aligned lines get all
            // of it.
            if (m_align & Qt::AlignHCenter)
                x = (width - line.naturalTextWidth()) / 2;
            else if (m_align & Qt::AlignRight)
                x = width - line.naturalTextWidth();
            line.setPosition(QPointF(x, y));
            y += line.height();
        }
        layout.endLayout();
        // With no painter the pass only measures, which is how heightForWidth gets its result.
        if (painter)
            layout.draw(painter, QPointF());
    }
    return y;
}

// The width is clamped to at least 1 and the height rounded up, so a fractional last line is never
// cut off.
int WrappedText::heightForWidth(int width) const { return int(std::ceil(layOut(nullptr, std::max(width, 1)))); }

QSize WrappedText::sizeHint() const
{
    // Before the widget has a real width, 100 is used as its width for measuring.
    const int width = std::max(this->width(), 100);
    return {width, heightForWidth(width)};
}

// The minimum width is 0 so layouts may shrink it; the height still follows the current width.
QSize WrappedText::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 100))}; }

void WrappedText::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = paletteOf(this);
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setPen((palette.*m_role)());
    layOut(&p, width());
}

// --- Caption ---

Caption::Caption(const QString& text, const QFont& font, Role role, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_role(role)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Caption::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void Caption::setRole(Role role)
{
    m_role = role;
    update();
}

QSize Caption::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // One pixel more than the rounded-up text advance.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, int(std::ceil(metrics.height()))};
}

void Caption::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = paletteOf(this);
    QPainter p(this);
    p.setFont(m_font);
    p.setPen((palette.*m_role)());
    // Text wider than the widget ends in an ellipsis.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width()));
}

// --- VLMark ---

VLMark::VLMark(qreal size, QWidget* parent) : QWidget(parent), m_size(size)
{
    // A fractional size is rounded up so the drawn square fits inside the widget.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

QString& VLMark::resourcePath()
{
    // Returned by reference so it can be changed, but a change only counts before the first
    // image() call, since the image is then kept.
    static QString path = QStringLiteral(":/velmo/velmo-mark.png");
    return path;
}

const QImage& VLMark::image()
{
    // Built on first call and kept for the process; the resources are registered before the ":/"
    // path is read.
    static const QImage image = [] {
        registerAccountsResources();
        return QImage(resourcePath(), "png");
    }();
    return image;
}

void VLMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    // Corners are 23% of the side, and everything drawn is clipped to that shape.
    const QPainterPath shape = VLDesign::roundedRectPath(box, 0.23 * m_size);
    p.setClipPath(shape);
    // A missing or unreadable image falls back to a solid blue square in the same shape.
    if (image().isNull())
        p.fillPath(shape, rgb(2, 113, 227));
    else
        p.drawImage(box, image());
}

// --- Divider ---

Divider::Divider(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

QSize Divider::sizeHint() const { return {200, int(std::ceil(QFontMetricsF(VLDesign::Font::system(11)).height()))}; }

void Divider::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = paletteOf(this);
    QPainter p(this);
    const QFont font = VLDesign::Font::system(11);
    const QString word = QStringLiteral("or");
    const qreal wordWidth = QFontMetricsF(font).horizontalAdvance(word);
    // Each rule gets half of what is left after the word and a 10-point gap on each side; width
    // 200 with a 12-wide word gives rules 84 long. Too narrow a widget gives rules of 0.
    const qreal rule = std::max<qreal>(0, (width() - wordWidth - 20) / 2);
    // Rounded down so the 1-pixel rules sit on a whole pixel row.
    const qreal middle = std::floor(height() / 2.0);
    p.fillRect(QRectF(0, middle, rule, 1), palette.border());
    p.fillRect(QRectF(width() - rule, middle, rule, 1), palette.border());
    p.setFont(font);
    p.setPen(palette.muted());
    p.drawText(QRectF(rule + 10, 0, wordWidth + 1, height()), Qt::AlignCenter, word);
}

// --- layout helpers ---

QWidget* padded(QWidget* content, int above, int below)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    // Only vertical space is added; the content keeps the full width.
    column->setContentsMargins(0, above, 0, below);
    column->setSpacing(0);
    column->addWidget(content);
    return box;
}

QWidget* titleBlock(const QString& title, const QString& subtitle)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    // The 22 points below separate the title block from the step's fields.
    column->setContentsMargins(0, 0, 0, 22);
    column->setSpacing(5);
    auto* heading = new Caption(title, VLDesign::Font::system(23, QFont::ExtraBold), &VLDesign::Palette::text);
    auto* sub = new Caption(subtitle, VLDesign::Font::system(13), &VLDesign::Palette::muted);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addWidget(sub, 0, Qt::AlignHCenter);
    return block;
}

QWidget* labeledField(const QString& label, QWidget* content)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    // The 14 points below separate this field from the next one.
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(6);
    column->addWidget(new Caption(label, VLDesign::Font::system(12, QFont::DemiBold), &VLDesign::Palette::muted));
    column->addWidget(content);
    return block;
}

} // namespace velmo::signin
