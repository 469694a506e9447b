/*
 * Builds a modal that explains the webhook and shows the address on a rounded tile, with Copy and
 * Done in the footer. AddressText is a read-only, frameless, transparent text edit that wraps
 * anywhere and reports a height for each width, so the tile grows to fit the whole address.
 * AddressTile puts that text inside its inset, paints the tile behind it and draws the focus ring
 * for it. The public constructor builds the parts with `this` and delegates. Done and the modal's
 * close both call m_onClose, and Copy calls copy().
 */
#include "bots/ui/WebhookSheet.h"

#include "bots/ui/detail/ToneLabel.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace velmo {

using namespace VLDesign;

namespace {

// The tile's corner radius, shared by the fill, the border and the focus ring.
constexpr int kTileRadius = 11;
constexpr int kTileInset = 8;

// Selectable plain text that breaks lines anywhere, as tall as its lines.
class AddressText : public QTextEdit {
public:
    explicit AddressText(const QString& text)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        // Selectable by keys too, so the keyboard can copy part of it.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Tab moves focus on instead of being typed, so the keyboard can leave the field.
        setTabChangesFocus(true);
        setAccessibleName(QStringLiteral("Webhook address"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAnywhere);
        setFont(Font::vlCodeSmall());
        // The document takes the widget's font so the rendered text matches what heightForWidth()
        // measures with the same font.
        document()->setDefaultFont(font());
        // With no document margin, the only gap around the text is the tile's inset.
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        // Transparent so the tile painted by AddressTile shows through.
        setAttribute(Qt::WA_TranslucentBackground);
        setPlainText(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        applyPalette();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Measures a separate document with the same font, margin and wrap mode, so the widget's
        // own document is not disturbed. The height is rounded up, so a height of 41.3 becomes 42
        // and the last line is not cut.
        QTextDocument measure;
        measure.setDefaultFont(font());
        measure.setDocumentMargin(0);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        measure.setDefaultTextOption(option);
        measure.setPlainText(toPlainText());
        measure.setTextWidth(width);
        return int(std::ceil(measure.size().height()));
    }
    // Layouts ask heightForWidth() for the wrapped height; the hint alone is one line.
    QSize sizeHint() const override { return {fontMetrics().averageCharWidth() * 24, fontMetrics().lineSpacing()}; }
    // A width of 0 lets the tile narrow to any width; the height is never less than one line.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    bool event(QEvent* event) override
    {
        // Reapplies the colours on environment changes and on polish, so the text follows the
        // theme after the style has set its own palette.
        if (Environment::isChange(event) || event->type() == QEvent::Polish)
            applyPalette();
        return QTextEdit::event(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        // After a width change, the layout must ask heightForWidth() again, or the height would
        // stay at the old wrap.
        updateGeometry();
    }

private:
    void applyPalette()
    {
        const Palette palette = Env::palette(this);
        QPalette colours = this->palette();
        colours.setColor(QPalette::Text, palette.text());
        // A transparent base keeps the edit from filling over the tile.
        colours.setColor(QPalette::Base, Qt::transparent);
        setPalette(colours);
    }
};

// The address on the sheet's tile.
class AddressTile : public QWidget {
public:
    explicit AddressTile(QWidget* label) : m_label(label)
    {
        // The tile round the text shows where the keys are.
        FocusRing::mark(label, kTileRadius, this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kTileInset, kTileInset, kTileInset, kTileInset);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette palette = Env::palette(this);
        const QRectF box(rect());
        // The fill uses the full rect; the border below is inset half a point, with radius 10.5
        // for kTileRadius 11.
        painter.fillPath(roundedRectPath(box, kTileRadius), palette.sheetTile());
        painter.setPen(QPen(palette.sheetTileBorder(), 1));
        painter.drawPath(roundedRectPath(box.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius - 0.5));
        // The focus ring is painted last so it lies over the fill and the border.
        FocusRing::paint(painter, m_label, box, kTileRadius);
    }

private:
    QWidget* m_label;
};

} // namespace

WebhookSheet::WebhookSheet(const QString& url, std::function<void()> onClose, QWidget* parent)
    : WebhookSheet(makeParts(this, url), url, std::move(onClose), parent)
{
}

WebhookSheet::WebhookSheet(Parts parts, const QString& url, std::function<void()> onClose, QWidget* parent)
    : VLModal(QStringLiteral("Webhook address"), sheetWidth, [this] { m_onClose(); }, {parts.content},
              {parts.footer}, parent),
      m_url(url), m_onClose(std::move(onClose)), m_address(parts.address), m_copy(parts.copy), m_done(parts.done)
{
}

WebhookSheet::Parts WebhookSheet::makeParts(WebhookSheet* sheet, const QString& url)
{
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(new botui::ToneLabel(
        QStringLiteral("POST to this address to run the bot's onWebhook handler. The token in the URL is the "
                       "credential - anyone holding it can reach this bot, so treat it like a password."),
        Font::vlBody(), [](const Palette& p) { return p.textSecondary(); }, true));
    auto* address = new AddressText(url);
    stack->addWidget(new AddressTile(address));

    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* copy = new VLButton(QStringLiteral("Copy"), VLIcon::Name::copy, VLTone::quiet, false, true,
                              [sheet] { sheet->copy(); });
    auto* done = new VLButton(QStringLiteral("Done"), std::nullopt, VLTone::primary, false, true,
                              [sheet] { sheet->m_onClose(); });
    row->addWidget(copy);
    row->addWidget(done);
    return {content, address, footer, copy, done};
}

// Reads the application's clipboard and replaces its contents with m_url.
void WebhookSheet::copy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_url);
}

} // namespace velmo
