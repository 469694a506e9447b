/*
 * Implements the number field of the order sheets, a QLineEdit on a rounded tile that the field
 * paints itself. Every edit by the trader, and every setText, passes through clean(): decimal
 * input for prices, or lot input bounded by wholeDigits and decimalDigits derived from LotLimits.
 * textChanged follows every change of m_text, while textEdited follows only the trader's changes.
 * setLimits cleans the current text again, so narrower limits can shorten it.
 */
#include "trading/TicketTextField.h"

#include "core/Fmt.h"
#include "core/detail/ChangeTo.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/detail/TextEntry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmo {

namespace {

// Limits far beyond any real instrument still keep the field's text bounded.
constexpr int kMaxWholeDigits = 15;
// Caps the decimals taken from a lot step, so a step like 1e-10 still yields 8.
constexpr int kMaxDecimals = 8;

int integerDigits(double value)
{
    // Example: 100 gives floor(log10 100) + 1 = 3, 99999 gives 5, and anything under 1 gives 1; 15
    // is the maximum.
    if (!std::isfinite(value) || value < 1)
        return 1;
    return std::min(kMaxWholeDigits, static_cast<int>(std::floor(std::log10(value))) + 1);
}

// Decimals of the shortest text that reads back as `value`: 0.01 -> 2, 0.005 -> 3.
int fractionDigits(double value)
{
    // Shortest fixed text: 0.01 is "0.01", so the point is followed by 2 digits, giving 2; 0.005
    // gives 3 and 1 gives 0.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    char buffer[512]; // fixed notation of the smallest double needs 330 characters
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // If to_chars fails, the view is empty, no point is found and the result is 0.
    const std::string_view text(buffer, result.ec == std::errc() ? static_cast<size_t>(result.ptr - buffer) : 0);
    const size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : std::min(kMaxDecimals, static_cast<int>(text.size() - point - 1));
}

} // namespace

int TicketTextField::wholeDigits(const std::optional<LotLimits>& limits)
{
    // At least 3 whole digits: maxLot 5000 gives 4, while 50 or no limits give 3.
    return std::max(3, limits ? integerDigits(limits->maxLot) : 0);
}

int TicketTextField::decimalDigits(const std::optional<LotLimits>& limits)
{
    // At least 2 decimals: lotStep 0.001 gives 3, while 0.1 or no limits give 2.
    return std::max(2, limits ? fractionDigits(limits->lotStep) : 0);
}

QString TicketTextField::clean(const QString& typed, bool decimals, const std::optional<LotLimits>& limits)
{
    // Price fields ignore the limits entirely.
    return decimals ? Fmt::decimalInput(typed) : Fmt::lotInput(typed, wholeDigits(limits), decimalDigits(limits));
}

TicketTextField::TicketTextField(const QString& placeholder, const QString& text, bool decimals,
                                 std::optional<LotLimits> limits, QWidget* parent)
    : QWidget(parent), m_text(text), m_decimals(decimals), m_limits(limits), m_entry(new QLineEdit(text, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    row->addWidget(m_entry);
    VLDesign::detail::prepareEntry(*m_entry);
    m_entry->setPlaceholderText(placeholder);
    m_entry->setFont(VLDesign::Font::monospacedDigit(VLDesign::Font::system(13)));
    m_entry->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_entry->setTextMargins(0, 0, 0, 0);
    setFocusProxy(m_entry);
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the trader's edits reach userEdit; the field's own setText calls on the entry do not.
    connect(m_entry, &QLineEdit::textEdited, this, &TicketTextField::userEdit);
    applyEnvironment();
}

void TicketTextField::setText(const QString& text)
{
    const QString cleaned = clean(text, m_decimals, m_limits);
    if (m_entry->text() != cleaned)
        m_entry->setText(cleaned);
    if (detail::changeTo(m_text, cleaned))
        Q_EMIT textChanged(m_text);
}

void TicketTextField::setLimits(std::optional<LotLimits> limits)
{
    // Equal limits change nothing; different ones clean m_text again through setText, which may
    // emit textChanged but never textEdited.
    if (limits == m_limits)
        return;
    m_limits = limits;
    setText(m_text);
}

void TicketTextField::userEdit(const QString& typed)
{
    const QString cleaned = clean(typed, m_decimals, m_limits);
    if (cleaned != typed) {
        // Keep the caret where it was, less what cleaning took out before it.
        const int removed = static_cast<int>(typed.size() - cleaned.size());
        // Example: the caret at 5 with 2 characters removed moves to 3; the clamp keeps it within
        // 0 and the cleaned length, for instance when the removed characters lay after the caret.
        const int caret = std::clamp(m_entry->cursorPosition() - removed, 0, static_cast<int>(cleaned.size()));
        m_entry->setText(cleaned);
        m_entry->setCursorPosition(caret);
    }
    if (!detail::changeTo(m_text, cleaned))
        return;
    // textChanged comes before textEdited, and both are emitted only when m_text really changed.
    Q_EMIT textChanged(m_text);
    Q_EMIT textEdited(m_text);
}

// Prefers 120 wide, but the expanding policy lets the layout stretch it.
QSize TicketTextField::sizeHint() const { return {120, fieldHeight}; }

// 44 wide at least: padding on both sides plus 24 for digits.
QSize TicketTextField::minimumSizeHint() const { return {2 * horizontalPadding + 24, fieldHeight}; }

void TicketTextField::applyEnvironment()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    VLDesign::detail::setEntryColors(*m_entry, palette.text(), palette.muted());
    // The tile colours are read in paintEvent, so a repaint shows the new palette.
    update();
}

bool TicketTextField::event(QEvent* event)
{
    // Polish and reparenting can change what Env::palette finds for this widget.
    if (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Polish ||
        event->type() == QEvent::ParentChange)
        applyEnvironment();
    return QWidget::event(event);
}

void TicketTextField::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath tile = VLDesign::roundedRectPath(QRectF(rect()), cornerRadius);
    painter.fillPath(tile, palette.sheetTile());
    // Inside the edge: half a point in from the tile's outline.
    painter.setPen(QPen(palette.sheetTileBorder(), 1));
    painter.drawPath(VLDesign::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}

} // namespace velmo
