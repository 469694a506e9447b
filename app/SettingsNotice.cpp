/*
 * Shows settings-store notices in a read-only text box on a rounded card near the bottom of its
 * parent. tell logs the text to stderr, joins it to any notice still showing, then shows, places
 * and raises the card; dismiss hides it and clears the text. place sizes the card from the wrapped
 * text's height, and an event filter on the parent re-runs place on each resize while the card
 * shows. applyPalette re-colours the text whenever the environment changes, and paintEvent draws
 * the card and the text's focus ring.
 */
#include "app/SettingsNotice.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLIconButton.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmo::terminal {

namespace {

// The close button's side, which is also the least content height place allows.
constexpr int kCloseSide = 22;
constexpr int kGap = 10;

} // namespace

SettingsNotice::SettingsNotice(QWidget* parent)
    : QWidget(parent), m_text(new QTextEdit(this)),
      m_close(new VLDesign::VLIconButton(VLDesign::VLIcon::Name::close, QStringLiteral("Dismiss"), false,
                                         kCloseSide, true, [this] { dismiss(); }, this))
{
    setObjectName(QStringLiteral("SettingsNotice"));
    setAccessibleName(QStringLiteral("Settings notice"));
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    // Selectable by keys too, so a path can be copied without a mouse.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves focus on instead of typing a tab, so the close button can be reached by keys.
    m_text->setTabChangesFocus(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    // Words stay whole where they fit; a path longer than the line breaks anywhere.
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setFont(VLDesign::Font::system(12.5));
    // The document gets the same font the widget draws with, so the height place measures matches
    // what shows.
    m_text->document()->setDefaultFont(m_text->font());
    // Without a margin the measured height is the text alone; place adds the padding itself.
    m_text->document()->setDocumentMargin(0);
    // Together with the translucent attribute, this lets the card painted by paintEvent show
    // through the text box.
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setAttribute(Qt::WA_TranslucentBackground);
    // The card round the text shows where the keys are.
    VLDesign::FocusRing::mark(m_text, cornerRadius, this);
    applyPalette();
    // The parent is dereferenced here, so a null parent cannot be passed in.
    parent->installEventFilter(this);
    hide();
}

void SettingsNotice::tell(const QString& text)
{
    std::fprintf(stderr, "velmo-terminal: %s\n", qPrintable(text));
    const QString shown = m_text->toPlainText();
    // Text is joined only while the card shows with some text: with "A" showing, tell("B") gives
    // "A", a blank line, then "B". A dismissed card starts again with the new text alone.
    m_text->setPlainText(!isHidden() && !shown.isEmpty() ? shown + QStringLiteral("\n\n") + text : text);
    m_text->setAccessibleName(m_text->toPlainText());
    show();
    // place runs after show because the parent's resize filter only re-places a visible card.
    place();
    raise();
}

QString SettingsNotice::text() const { return isHidden() ? QString() : m_text->toPlainText(); }

void SettingsNotice::dismiss()
{
    hide();
    m_text->clear();
}

bool SettingsNotice::event(QEvent* event)
{
    if (VLDesign::Environment::isChange(event))
        applyPalette();
    return QWidget::event(event);
}

bool SettingsNotice::eventFilter(QObject* watched, QEvent* event)
{
    // Told before the window shows (a start-up notice), it still follows the window's
    // size: the window takes its size before it is visible.
    if (watched == parent() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QWidget::eventFilter(watched, event);
}

void SettingsNotice::place()
{
    const QWidget* area = parentWidget();
    // In an 800-wide window the card is min(560, 800 - 48) = 560 wide and the text 560 - 28 - 10 -
    // 22 = 500; in a 400-wide window the card is 352 wide and the text 292.
    const int width = std::min(maxWidth, area->width() - 2 * bottomGap);
    const int textWidth = std::max(1, width - 2 * padding - kGap - kCloseSide);
    m_text->document()->setTextWidth(textWidth);
    const int textHeight = int(std::ceil(m_text->document()->size().height()));
    // Whole, unless the window is too short for it: then it scrolls.
    const int height = std::min(std::max(textHeight, kCloseSide) + 2 * padding, area->height() - 2 * bottomGap);
    setGeometry((area->width() - width) / 2, area->height() - bottomGap - height, width, height);
    m_text->setGeometry(padding, padding, textWidth, height - 2 * padding);
    // The button sits 4 right of and 4 above the padded top-right corner.
    m_close->setGeometry(width - padding - kCloseSide + 4, padding - 4, kCloseSide, kCloseSide);
}

void SettingsNotice::applyPalette()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPalette colours = m_text->palette();
    colours.setColor(QPalette::Text, palette.text());
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, palette.selection());
    colours.setColor(QPalette::HighlightedText, palette.text());
    m_text->setPalette(colours);
}

void SettingsNotice::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel border on whole pixels inside the widget instead of
    // clipping half of it.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette.down(), 1));
    painter.setBrush(palette.surfaceRaised());
    painter.drawPath(VLDesign::roundedRectPath(card, cornerRadius));
    // The ring is drawn after the card so that it lies on top of the border.
    VLDesign::FocusRing::paint(painter, m_text, QRectF(rect()), cornerRadius);
}

} // namespace velmo::terminal
