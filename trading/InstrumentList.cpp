/*
 * Turns the grouped instruments into a flat vector of Items, a header followed by that group's
 * rows, and paints them. setGroups builds the vector with increasing tops and no gaps, then fixes
 * the widget's height to their total so the enclosing scroll area scrolls it. Painting and
 * hit-testing both binary-search that vector by y, so only items in the exposed area are drawn.
 * The selection and the current row are plain symbol strings compared against each row's sym. A
 * press and release over a row emit rowClicked with its symbol.
 */
#include "trading/InstrumentList.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/VLIcon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// The check mark: an 11 pt bold glyph.
constexpr qreal kCheckSize = 11;
constexpr qreal kCheckWeight = 2;

// Rounded up, so with the whole-number paddings every item's top and height is a whole number of
// pixels.
qreal lineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

} // namespace

const QFont& InstrumentList::headerFont()
{
    static const QFont font = VLDesign::Font::system(10, QFont::DemiBold);
    return font;
}

const QFont& InstrumentList::symbolFont()
{
    static const QFont font = VLDesign::Font::system(12.5, QFont::DemiBold);
    return font;
}

const QFont& InstrumentList::nameFont()
{
    static const QFont font = VLDesign::Font::system(10.5);
    return font;
}

qreal InstrumentList::headerHeight()
{
    // For example, a header line rounded up to 13 gives 10 + 13 + 4 = 27.
    return headerTopPadding + lineHeight(headerFont()) + headerBottomPadding;
}

qreal InstrumentList::rowHeight()
{
    // The symbol line sits over the name line with 1 pixel between them and 6 above and below.
    // Lines rounded to 16 and 14 give 12 + 16 + 1 + 14 = 43.
    return 2 * rowVerticalPadding + lineHeight(symbolFont()) + lineSpacing + lineHeight(nameFont());
}

// Items come out in increasing top, and itemAt and paintEvent rely on that order. An empty group
// list yields no items.
std::vector<InstrumentList::Item> InstrumentList::layoutItems(const std::vector<InstrumentGroup>& groups)
{
    const qreal header = headerHeight();
    const qreal row = rowHeight();
    std::vector<Item> items;
    qreal top = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        items.push_back({static_cast<int>(g), -1, top, header});
        top += header;
        for (size_t s = 0; s < groups[g].specs.size(); ++s) {
            items.push_back({static_cast<int>(g), static_cast<int>(s), top, row});
            top += row;
        }
    }
    return items;
}

int InstrumentList::itemAt(const std::vector<Item>& items, qreal y)
{
    // Finds the first item starting below y, so the one before it is the only candidate. With a
    // 27-high header and 43-high rows, y = 30 finds the item at 70 and steps back to the row at
    // 27; 30 < 70, so the result is index 1. y = -1 stops at the start and gives -1.
    const auto after = std::upper_bound(items.begin(), items.end(), y,
                                        [](qreal value, const Item& item) { return value < item.top; });
    if (after == items.begin())
        return -1;
    const auto item = std::prev(after);
    // A y at or past the last item's bottom gives -1.
    return y < item->top + item->height ? static_cast<int>(item - items.begin()) : -1;
}

InstrumentList::InstrumentList(QWidget* parent) : QWidget(parent)
{
    // The height is 0 until setGroups fixes it to the content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
}

void InstrumentList::setGroups(std::vector<InstrumentGroup> groups)
{
    // The groups are derived afresh on every search keystroke, so an equal result skips the
    // relayout and the repaint.
    if (groups == m_groups)
        return;
    m_groups = std::move(groups);
    m_items = layoutItems(m_groups);
    setFixedHeight(m_items.empty() ? 0 : static_cast<int>(std::ceil(m_items.back().top + m_items.back().height)));
    update();
}

void InstrumentList::setSelection(const QString& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    update();
}

void InstrumentList::setCurrent(const QString& sym)
{
    if (sym == m_current)
        return;
    m_current = sym;
    update();
}

QRectF InstrumentList::rowRect(const QString& sym) const
{
    for (const Item& item : m_items) {
        // A linear scan; when several rows show the same sym, the first one's rectangle is
        // returned.
        if (item.spec >= 0 && m_groups[item.group].specs[item.spec].sym == sym)
            return {0, item.top, qreal(width()), item.height};
    }
    return {};
}

// The same 300 as InstrumentChooser::chooserWidth; the height is whatever setGroups fixed.
QSize InstrumentList::sizeHint() const { return {300, height()}; }

std::optional<QString> InstrumentList::rowSymbolAt(QPointF pos) const
{
    // itemAt looks only at y, so this check keeps points left or right of the widget from
    // matching.
    if (!rect().contains(pos.toPoint()))
        return std::nullopt;
    const int index = itemAt(m_items, pos.y());
    if (index < 0 || m_items[index].spec < 0)
        return std::nullopt;
    return m_groups[m_items[index].group].specs[m_items[index].spec].sym;
}

void InstrumentList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Records the row under the press, or none over a header.
    m_pressed.pressOn(rowSymbolAt(event->position()));
}

void InstrumentList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // rowClicked fires only when the record yields a symbol for the row under the release.
    if (const auto sym = m_pressed.release(rowSymbolAt(event->position())))
        Q_EMIT rowClicked(*sym);
}

void InstrumentList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    // From the first item reaching into the exposed area to the last starting in it.
    auto it = std::upper_bound(m_items.begin(), m_items.end(), qreal(exposed.top()),
                               [](qreal y, const Item& item) { return y < item.top + item.height; });
    // QRect::bottom() lies one pixel above the exclusive edge, hence the + 1.
    for (; it != m_items.end() && it->top < exposed.bottom() + 1; ++it) {
        const Item& item = *it;
        if (item.spec < 0)
            paintHeader(painter, item);
        else
            paintRow(painter, item);
    }
}

void InstrumentList::paintHeader(QPainter& painter, const Item& item) const
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const QRectF text(sidePadding, item.top + headerTopPadding, width() - 2 * sidePadding,
                      item.height - headerTopPadding - headerBottomPadding);
    painter.setFont(headerFont());
    painter.setPen(palette.muted());
    const QString title = headerTitle(m_groups[item.group].group);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(headerFont()).elidedText(title, Qt::ElideRight, text.width()));
}

void InstrumentList::paintRow(QPainter& painter, const Item& item) const
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const SymbolSpec& spec = m_groups[item.group].specs[item.spec];
    const bool checked = spec.sym == m_selection;
    const qreal right = width() - sidePadding;
    // A checked row gives up 11 + 8 = 19 pixels on the right for the mark.
    const qreal textRight = checked ? right - kCheckSize - checkSpacing : right;
    const qreal textWidth = std::max<qreal>(0, textRight - sidePadding);
    // The emptiness check keeps an instrument whose sym is empty from being lit when no row is
    // current.
    if (!m_current.isEmpty() && spec.sym == m_current) {
        // The keys' row, marked as the market watch marks its keyboard row.
        const QRectF row(0, item.top, width(), item.height);
        painter.fillRect(row, palette.rowHover());
        painter.save();
        painter.setPen(QPen(VLDesign::FocusRing::color(palette.accent()), VLDesign::FocusRing::width));
        painter.drawRoundedRect(row.adjusted(1, 1, -1, -1), 3, 3);
        painter.restore();
    }

    const qreal symHeight = lineHeight(symbolFont());
    const QRectF symRect(sidePadding, item.top + rowVerticalPadding, textWidth, symHeight);
    const QRectF nameRect(sidePadding, symRect.bottom() + lineSpacing, textWidth, lineHeight(nameFont()));
    painter.setFont(symbolFont());
    painter.setPen(palette.text());
    painter.drawText(symRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(symbolFont()).elidedText(spec.sym, Qt::ElideRight, textWidth));
    painter.setFont(nameFont());
    painter.setPen(palette.textSecondary());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(nameFont()).elidedText(spec.name, Qt::ElideRight, textWidth));
    if (checked) {
        // The 11-point square sits at the right padding, centred on the row's height.
        const QRectF check(right - kCheckSize, item.top + (item.height - kCheckSize) / 2, kCheckSize, kCheckSize);
        VLDesign::VLIcon::paint(painter, VLDesign::VLIcon::Name::check, check, kCheckWeight, palette.accent());
    }
}

} // namespace velmo
