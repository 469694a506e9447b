/*
 * Builds the comment field of the order sheets: a title and a counter above a one-line entry,
 * which sits on a rounded tile painted by CommentTile. Typing and setText both cut the text to
 * maxCharacters graphemes and store it in m_text. Only a real change of m_text refreshes the
 * counter and emits textChanged. The static change() decides what a save sends, by comparing the
 * edited comment with the current one after both pass through APIClient::commentText. Colours come
 * from the environment palette and are applied again on an environment change, a polish or a
 * reparenting.
 */
#include "trading/TicketCommentField.h"

#include "core/APIClient.h"
#include "core/Graphemes.h"
#include "core/detail/ChangeTo.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/detail/TextEntry.h"
#include "trading/TicketRules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

namespace {

// The entry's sheet tile.
class CommentTile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the whole rect, then strokes a 1-wide border inset by half a pixel with the radius
    // reduced by 0.5, so the stroke lies fully inside the tile and its curve follows the fill.
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal r = TicketCommentField::cornerRadius;
        painter.fillPath(VLDesign::roundedRectPath(QRectF(rect()), r), palette.sheetTile());
        painter.setPen(QPen(palette.sheetTileBorder(), 1));
        painter.drawPath(VLDesign::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5));
    }
};

} // namespace

std::optional<QString> TicketCommentField::change(const QString& edited, const std::optional<QString>& current)
{
    // The client's request normalisation is the one rule for comments: trim, then keep 120 graphemes.
    QString next = APIClient::commentText(edited);
    const QString now = APIClient::commentText(current.value_or(QString()));
    // Both sides are compared in NFC, so a precomposed "é" and "e" plus a combining accent count
    // as the same comment; a missing current comment counts as an empty one.
    if (next.normalized(QString::NormalizationForm_C) == now.normalized(QString::NormalizationForm_C))
        return std::nullopt;
    return next;
}

// graphemePrefix keeps whole graphemes, the same unit the counter counts.
QString TicketCommentField::cut(const QString& text) { return graphemePrefix(text, maxCharacters); }

QString TicketCommentField::counterText(const QString& text)
{
    // Counts with graphemeCount, like cut(), so a text of 37 graphemes shows "37/120" whatever its
    // UTF-16 length.
    return QString::number(graphemeCount(text)) + u'/' + QString::number(maxCharacters);
}

// m_text and the counter start from `text` uncut; only later edits are cut.
TicketCommentField::TicketCommentField(const QString& text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_title(VLDesign::detail::plainLabel(QStringLiteral("Comment"), VLDesign::Font::system(13, QFont::DemiBold),
                                           this)),
      m_counter(VLDesign::detail::plainLabel(counterText(text),
                                             VLDesign::Font::monospacedDigit(VLDesign::Font::system(10.5)), this)),
      m_tile(new CommentTile(this)),
      m_entry(new QLineEdit(text, m_tile))
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_counter);

    auto* inTile = new QHBoxLayout(m_tile);
    inTile->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    inTile->addWidget(m_entry);
    m_tile->setFixedHeight(fieldHeight);
    VLDesign::detail::prepareEntry(*m_entry);
    m_entry->setPlaceholderText(QStringLiteral("Optional"));
    m_entry->setAccessibleName(QStringLiteral("Comment"));
    m_entry->setFont(VLDesign::Font::system(13));
    m_entry->setTextMargins(0, 0, 0, 0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(header);
    column->addWidget(m_tile);
    // Giving the field focus puts the caret in the entry.
    setFocusProxy(m_entry);
    // textEdited fires only for the trader's edits, so the entry writes in setText() and edited()
    // do not call edited() again.
    connect(m_entry, &QLineEdit::textEdited, this, &TicketCommentField::edited);
    applyEnvironment();
}

void TicketCommentField::setText(const QString& text)
{
    const QString shortened = cut(text);
    // QLineEdit::setText moves the caret to the end and clears the undo history, so it is called
    // only when the shown text really differs.
    if (m_entry->text() != shortened)
        m_entry->setText(shortened);
    // Writing the same text twice emits nothing and leaves the counter as it is.
    if (!detail::changeTo(m_text, shortened))
        return;
    m_counter->setText(counterText(m_text));
    Q_EMIT textChanged(m_text);
}

void TicketCommentField::edited(const QString& typed)
{
    const QString shortened = cut(typed);
    if (shortened != typed) {
        // The caret can lie beyond the cut text, for example after a paste that reached 130
        // graphemes, so it is clamped to the new length instead of being left at the end by
        // setText.
        const int caret = std::min(m_entry->cursorPosition(), static_cast<int>(shortened.size()));
        m_entry->setText(shortened);
        m_entry->setCursorPosition(caret);
    }
    if (!detail::changeTo(m_text, shortened))
        return;
    m_counter->setText(counterText(m_text));
    Q_EMIT textChanged(m_text);
}

// Title in the text colour, counter in the quieter one; the tile repaints because CommentTile
// reads the palette each time it paints.
void TicketCommentField::applyEnvironment()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    VLDesign::detail::setTextColor(*m_title, palette.text());
    VLDesign::detail::setTextColor(*m_counter, palette.textQuiet());
    VLDesign::detail::setEntryColors(*m_entry, palette.text(), palette.muted());
    m_tile->update();
}

bool TicketCommentField::event(QEvent* event)
{
    // Env::palette is looked up through this widget, so polishing and reparenting can change the
    // palette just as an explicit environment change can.
    if (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Polish ||
        event->type() == QEvent::ParentChange)
        applyEnvironment();
    return QWidget::event(event);
}

} // namespace velmo
