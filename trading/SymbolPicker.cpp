/*
 * Builds the symbol picker: a title with a watch-list count, a search field, and a scrolled
 * PickerList that paints grouped instrument rows, each with a watch mark. SymbolPicker::rebuild
 * filters the model's symbols by the search through pickerSections and hands them, with the watch
 * list, to PickerList::setContent. setContent flattens the sections into Items with running tops,
 * and painting, hover, tooltips, clicks and accessibility all find items by y in that vector. A
 * left press and release handled by m_pressed emits toggled, which SymbolPicker::toggle turns into
 * a watch-list add or remove; the model's symbolsChanged and watchlistWritten signals trigger a
 * rebuild.
 */
#include "trading/SymbolPicker.h"

#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/PlainToolTip.h"
#include "design/VLScroll.h"
#include "design/VLSearchField.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"
#include "trading/WatchRules.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// Built once on first use. topAreaHeight measures the title with it and paintEvent draws with it,
// so layout and painting agree.
const QFont& titleFont()
{
    static const QFont font = VLDesign::Font::system(17, QFont::Bold);
    return font;
}

const QFont& headerFont()
{
    static const QFont font = VLDesign::Font::system(10, QFont::DemiBold);
    return font;
}

// Pixel layout of the top area: kHeaderTop, the title line and kHeaderBottom, then the search
// field, kSearchBottom and a one-pixel hairline. kSectionTop and kSectionBottom pad each section
// header's text line.
constexpr int kHeaderSide = 16;
constexpr int kHeaderTop = 16;
constexpr int kHeaderBottom = 10;
constexpr int kSearchSide = 12;
constexpr int kSearchBottom = 8;
constexpr qreal kSectionTop = 10;
constexpr qreal kSectionBottom = 4;

// Rounded up so stacked lines land on whole pixels; header heights and the row text block are
// built from it.
qreal lineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

// Height of everything above the scroll area. The trailing 1 is the hairline that paintEvent draws
// on the last pixel row of this area.
int topAreaHeight()
{
    return kHeaderTop + int(lineHeight(titleFont())) + kHeaderBottom + VLDesign::VLSearchField::height + kSearchBottom +
           1;
}

// A painted row as an accessible check box: the symbol alone as its label,
// whether it is on the watch list as its checked state (the bridges carry a
// state, not a button's value text) and as its value, and a press that
// toggles it.
// It finds its row by symbol, so a rebuild of the list does not stale it.
class PickerRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds only a guarded pointer to the list and the symbol, and every query asks the list
    // again, so the state follows the current content.
    PickerRowAccessible(PickerList* list, QString sym) : m_list(list), m_sym(std::move(sym)) {}

    // Invalid once the list is gone or the symbol has left the rows after a rebuild, for example
    // when a search filters it out; state() then reports the row as invisible.
    bool isValid() const override { return m_list && m_list->rowSymbols().contains(m_sym); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The parent is the list's own interface, built by the factory that PickerList's constructor
    // installs.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!m_list)
            return {};
        // Name, Value and Help are computed at call time from the list's current watch list, so
        // they never lag a toggle.
        switch (t) {
        case QAccessible::Name: return m_sym;
        case QAccessible::Value: return pickerAccessibleValue(m_list->isWatched(m_sym));
        case QAccessible::Help: return pickerTooltip(m_sym, m_list->isWatched(m_sym));
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!m_list)
            return {};
        // rowRect is in list coordinates and is empty when the symbol has no row; accessibility
        // expects screen coordinates, so the corner is mapped to global.
        const QRect local = m_list->rowRect(m_sym).toAlignedRect();
        return QRect(m_list->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !isValid();
        state.checkable = true;
        state.checked = m_list && m_list->isWatched(m_sym);
        return state;
    }
    // Only the action interface is offered. The row has no QObject of its own, which is why
    // object() returns null.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // A press takes the same path as a mouse click: it emits the list's toggled signal, which
    // SymbolPicker::toggle handles. Invalid rows ignore the press.
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            Q_EMIT m_list->toggled(QString(m_sym));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<PickerList> m_list;
    QString m_sym;
};

// The list with one accessible child per row (headers are only painted).
class PickerListAccessible : public QAccessibleWidget {
public:
    explicit PickerListAccessible(PickerList* list) : QAccessibleWidget(list, QAccessible::List) {}
    // Each row interface that row() registered is handed back to QAccessible for deletion together
    // with the list's interface.
    ~PickerListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Only rows are children. Headers have no element, so child i is the i-th entry of rowSymbols,
    // not the i-th item.
    int childCount() const override { return int(list()->rowSymbols().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QStringList symbols = list()->rowSymbols();
        return index >= 0 && index < symbols.size() ? row(symbols[index]) : nullptr;
    }
    // Linear scan of the cached rows. A cached row whose symbol has left the list gets indexOf's
    // -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return int(list()->rowSymbols().indexOf(it.key()));
        }
        return -1;
    }
    // Maps the screen point to list coordinates and finds the item by y. A header or a miss gives
    // null.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPointF at = list()->mapFromGlobal(QPoint(x, y));
        const int index = list()->itemAt(at.y());
        if (index < 0 || list()->items()[size_t(index)].spec < 0)
            return nullptr;
        const PickerList::Item& item = list()->items()[size_t(index)];
        return row(list()->sections()[size_t(item.group)].specs[size_t(item.spec)].sym);
    }

private:
    PickerList* list() const { return static_cast<PickerList*>(widget()); }
    // One interface per symbol, created on first request and cached by symbol, so a rebuild that
    // keeps the symbol reuses it. The cache is mutable because child() is const.
    QAccessibleInterface* row(const QString& sym) const
    {
        if (const auto found = m_rows.constFind(sym); found != m_rows.cend())
            return QAccessible::accessibleInterface(found.value());
        auto* row = new PickerRowAccessible(list(), sym);
        m_rows.insert(sym, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    mutable QHash<QString, QAccessible::Id> m_rows;
};

// Answers only for PickerList objects and returns null otherwise, so the default handling covers
// every other widget.
QAccessibleInterface* pickerListAccessible(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<PickerList*>(object))
        return new PickerListAccessible(list);
    return nullptr;
}

} // namespace

// kSectionTop plus the rounded header line plus kSectionBottom. With a 13-pixel line this is 10 +
// 13 + 4 = 27.
qreal PickerList::headerHeight() { return kSectionTop + lineHeight(headerFont()) + kSectionBottom; }

PickerList::PickerList(QWidget* parent) : QWidget(parent)
{
    // The static initializer installs the factory once per process, when the first PickerList is
    // built; the comma expression exists only to produce a value for the bool.
    static const bool accessible = (QAccessible::installFactory(&pickerListAccessible), true);
    Q_UNUSED(accessible);
    // Needed so that moves with no button held still update the hover highlight.
    setMouseTracking(true);
    // The height is fixed by setContent to the full content height, and the scroll area scrolls
    // the whole widget.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Each section adds a header item and then one item per spec. Tops accumulate with no gaps, so
// m_items stays sorted by top, which itemAt's binary search needs. Example: a 27-pixel header, a
// spec with a description (38) and one without (30) get tops 0, 27 and 65, a total of 95, and a
// height of ceil(95 + 8) = 103.
void PickerList::setContent(std::vector<InstrumentGroup> sections, const QStringList& watchlist)
{
    m_sections = std::move(sections);
    m_watchlist = watchlist;
    m_items.clear();
    qreal top = 0;
    const qreal header = headerHeight();
    for (size_t g = 0; g < m_sections.size(); ++g) {
        m_items.push_back({int(g), -1, top, header});
        top += header;
        for (size_t s = 0; s < m_sections[g].specs.size(); ++s) {
            const qreal h = pickerDescription(m_sections[g].specs[s]) ? tallRow : shortRow;
            m_items.push_back({int(g), int(s), top, h});
            top += h;
        }
    }
    // The old hover index may now name another item. Resetting it and hovering at the remembered
    // pointer highlights whatever row sits under a still pointer after a toggle rebuilds the list.
    m_hover = -1;
    // Empty content collapses the list to zero height; otherwise it is the total rounded up after
    // the bottom padding.
    setFixedHeight(m_items.empty() ? 0 : int(std::ceil(top + bottomPadding)));
    hoverAt(m_pointer);
    update();
    // Tells assistive tools that the children changed, since they are derived from the rows. This
    // is skipped when no tool is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

// Row symbols in item order, with headers skipped; accessible child indexes refer to this list.
QStringList PickerList::rowSymbols() const
{
    QStringList symbols;
    for (const Item& item : m_items) {
        if (item.spec >= 0)
            symbols.append(m_sections[size_t(item.group)].specs[size_t(item.spec)].sym);
    }
    return symbols;
}

// A header never takes hover. The widget repaints only when the hovered index actually changes.
void PickerList::hoverAt(std::optional<QPointF> pointer)
{
    int index = pointer ? itemAt(pointer->y()) : -1;
    if (index >= 0 && m_items[size_t(index)].spec < 0)
        index = -1;
    if (index != m_hover) {
        m_hover = index;
        update();
    }
}

// upper_bound finds the first item whose top lies above y; the item just before it is the
// candidate, and it is hit when y is inside its height. Example: with tops 0, 27 and 65, y = 30
// gives the item at 27, index 1. A negative y, or a y in the bottom padding, gives -1.
int PickerList::itemAt(qreal y) const
{
    const auto after = std::upper_bound(m_items.begin(), m_items.end(), y,
                                        [](qreal value, const Item& item) { return value < item.top; });
    if (after == m_items.begin())
        return -1;
    const auto item = std::prev(after);
    return y < item->top + item->height ? int(item - m_items.begin()) : -1;
}

// Linear scan. The rectangle is inset by rowInset on both sides, the same one paintRow draws.
QRectF PickerList::rowRect(const QString& sym) const
{
    for (const Item& item : m_items) {
        if (item.spec >= 0 && m_sections[size_t(item.group)].specs[size_t(item.spec)].sym == sym)
            return {rowInset, item.top, width() - 2 * rowInset, item.height};
    }
    return {};
}

// Scrolling moves the list up inside the viewport, so its negative y is the scrolled distance; it
// is clamped at 0 when unscrolled.
qreal PickerList::viewTop() const { return std::max<qreal>(0, -pos().y()); }

// The pinned group is that of the item at the view's top; a miss, such as the bottom padding,
// falls back to the first item. The header sits at the view's top unless the next header is
// closer. Example: view top 100, header height 27, next header at 110 gives y = min(100, 83) = 83,
// so the two headers touch.
std::pair<int, qreal> PickerList::pinnedHeader() const
{
    if (m_items.empty())
        return {-1, 0};
    const qreal top = viewTop();
    const int at = std::max(0, itemAt(top));
    const int group = m_items[size_t(at)].group;
    // The next section's header pushes the pinned one up as it arrives.
    qreal y = top;
    for (size_t i = size_t(at) + 1; i < m_items.size(); ++i) {
        if (m_items[i].spec < 0) {
            y = std::min(y, m_items[i].top - headerHeight());
            break;
        }
    }
    return {group, y};
}

// Rows hidden behind the pinned header get no tooltip, and neither do headers. The event is
// consumed in every case, so the base class never shows its own tooltip.
bool PickerList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = itemAt(help->pos().y());
        const auto pinned = pinnedHeader();
        if (index >= 0 && m_items[size_t(index)].spec >= 0 &&
            !(pinned.first >= 0 && help->pos().y() < pinned.second + headerHeight())) {
            const QString& sym = m_sections[size_t(m_items[size_t(index)].group)].specs[size_t(m_items[size_t(index)].spec)].sym;
            QToolTip::showText(help->globalPos(), VLDesign::plainToolTip(pickerTooltip(sym, m_watchlist.contains(sym))),
                               this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

// The binary search skips items whose bottom lies above the exposed area, and the loop stops at
// the first item below it. The pinned header is painted last so that it covers the rows scrolled
// beneath it.
void PickerList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    auto it = std::upper_bound(m_items.begin(), m_items.end(), qreal(exposed.top()),
                               [](qreal y, const Item& item) { return y < item.top + item.height; });
    for (; it != m_items.end() && it->top < exposed.bottom() + 1; ++it) {
        if (it->spec < 0)
            paintHeader(painter, it->group, it->top);
        else
            paintRow(painter, *it, int(it - m_items.begin()) == m_hover);
    }
    const auto [group, y] = pinnedHeader();
    if (group >= 0)
        paintHeader(painter, group, y);
}

// The header is filled opaquely with the sheet colour so that rows under the pinned header do not
// show through. The text is inset 16 pixels, upper-cased and elided.
void PickerList::paintHeader(QPainter& painter, int group, qreal top) const
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const QRectF area(0, top, width(), headerHeight());
    painter.fillRect(area, palette.sheetFill());
    painter.setFont(headerFont());
    painter.setPen(palette.muted());
    const QRectF text = area.adjusted(16, kSectionTop, -16, -kSectionBottom);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(headerFont())
                         .elidedText(m_sections[size_t(group)].group.toUpper(), Qt::ElideRight, text.width()));
}

// The mark sits at the row's right and is centred vertically. The text runs from rowPadding to 8
// pixels before the mark. The symbol line and the optional caption are centred as one block: with
// a 16-pixel symbol line and a 14-pixel caption, the block is 16 + 15 = 31 pixels tall and starts
// 15.5 pixels above the row's centre.
void PickerList::paintRow(QPainter& painter, const Item& item, bool hovered) const
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const SymbolSpec& spec = m_sections[size_t(item.group)].specs[size_t(item.spec)];
    const bool watched = m_watchlist.contains(spec.sym);
    const QRectF row(rowInset, item.top, width() - 2 * rowInset, item.height);
    if (hovered) {
        QPainterPath shape;
        shape.addRoundedRect(row, 6, 6);
        painter.fillPath(shape, palette.rowHover());
    }
    const QRectF mark(row.right() - rowPadding - markSize, row.center().y() - markSize / 2, markSize, markSize);
    const qreal textLeft = row.left() + rowPadding;
    // Clamped at zero so a very narrow list never produces a negative elide width.
    const qreal textWidth = std::max<qreal>(0, mark.left() - 8 - textLeft);
    const std::optional<QString> description = pickerDescription(spec);
    const QFont& symFont = VLDesign::Font::vlTableStrong();
    const QFont& capFont = VLDesign::Font::vlCaption();
    const qreal symH = lineHeight(symFont);
    const qreal capH = description ? lineHeight(capFont) + 1 : 0;
    const qreal top = row.center().y() - (symH + capH) / 2;
    painter.setFont(symFont);
    painter.setPen(palette.text());
    painter.drawText(QRectF(textLeft, top, textWidth, symH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(symFont).elidedText(spec.sym, Qt::ElideRight, textWidth));
    if (description) {
        painter.setFont(capFont);
        painter.setPen(palette.textTertiary());
        painter.drawText(QRectF(textLeft, top + symH + 1, textWidth, capH - 1),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(capFont).elidedText(*description, Qt::ElideRight, textWidth));
    }

    // save and restore keep the opacity, pen and brush from leaking. A mark that is neither
    // watched nor hovered is dimmed to 0.55.
    painter.save();
    painter.setOpacity(watched || hovered ? 1.0 : 0.55);
    if (watched) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accent());
        painter.drawEllipse(mark);
    } else {
        painter.setPen(QPen(palette.borderSoft(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the one-pixel outline inside the mark's square.
        painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QRectF glyph(mark.center().x() - 5, mark.center().y() - 5, 10, 10);
    VLDesign::VLWebIcon::paint(painter, watched ? VLDesign::WebIcons::check : VLDesign::WebIcons::plus, glyph, 2.5,
                               watched ? QColor(Qt::white) : palette.muted());
    painter.restore();
}

// Remembered so that setContent can restore hover after a rebuild.
void PickerList::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position();
    hoverAt(m_pointer);
}

// Uses the same exclusion as the tooltips: a header, the pinned header's band and a miss all give
// no symbol.
std::optional<QString> PickerList::rowSymbolAt(QPointF pos) const
{
    const auto pinned = pinnedHeader();
    const int index = itemAt(pos.y());
    const bool underHeader = pinned.first >= 0 && pos.y() < pinned.second + headerHeight();
    if (index < 0 || underHeader || m_items[size_t(index)].spec < 0)
        return std::nullopt;
    const Item& item = m_items[size_t(index)];
    return m_sections[size_t(item.group)].specs[size_t(item.spec)].sym;
}

// Only the left button counts. The press records the row's symbol, or none, so that the release
// can be matched against it.
void PickerList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed.pressOn(rowSymbolAt(event->position()));
}

// toggled is emitted only when m_pressed's release yields a symbol from the press row and the
// release row.
void PickerList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A copy: the toggle rebuilds the sections this row's text lives in.
    if (const auto sym = m_pressed.release(rowSymbolAt(event->position())))
        Q_EMIT toggled(*sym);
}

// Clearing the pointer stops a later rebuild from re-highlighting a row that the pointer has
// already left.
void PickerList::leaveEvent(QEvent*)
{
    m_pointer.reset();
    hoverAt(std::nullopt);
}

// The search field is placed below the title block, and the scroll area fills everything below
// topAreaHeight.
SymbolPicker::SymbolPicker(TerminalModel& model, const QString& search, std::function<void(const QString&)> onSearch,
                           QWidget* parent)
    : QWidget(parent), m_model(model), m_search(search), m_onSearch(std::move(onSearch))
{
    setFixedSize(pickerWidth, pickerHeight);
    m_field = new VLDesign::VLSearchField(QStringLiteral("Search instruments"), search, this);
    m_list = new PickerList;
    m_scroll = new VLDesign::VLScroll(m_list, this);
    const int fieldTop = kHeaderTop + int(lineHeight(titleFont())) + kHeaderBottom;
    m_field->setGeometry(kSearchSide, fieldTop, pickerWidth - 2 * kSearchSide, VLDesign::VLSearchField::height);
    m_scroll->setGeometry(0, topAreaHeight(), pickerWidth, pickerHeight - topAreaHeight());
    // When there is no scroll area, this repaint hookup is skipped.
    if (QScrollArea* area = m_scroll->scrollArea()) {
        // The pinned header is painted where the view's top is: repaint whole.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, m_list, qOverload<>(&QWidget::update));
    }
    connect(m_field, &VLDesign::VLSearchField::textEdited, this, &SymbolPicker::setSearch);
    connect(m_list, &PickerList::toggled, this, &SymbolPicker::toggle);
    connect(&model, &TerminalModel::symbolsChanged, this, &SymbolPicker::rebuild);
    connect(&model, &TerminalModel::watchlistWritten, this, &SymbolPicker::rebuild);
    // Fills the list once at construction; after that, the connected model signals keep it
    // current.
    rebuild();
}

// The early return stops a repeat when the same text comes back. Otherwise the field is synced,
// the presenter is told through m_onSearch, and the list is rebuilt.
void SymbolPicker::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    m_field->setText(search);
    if (m_onSearch)
        m_onSearch(search);
    rebuild();
}

// The decision uses the model's own watch list, not the list's copy. This method does not rebuild;
// the list refreshes through the model's watchlistWritten connection.
void SymbolPicker::toggle(const QString& symbol)
{
    const QString sym = symbol; // the caller's text may go with the rebuild
    if (m_model.watchlist().contains(sym))
        m_model.removeFromWatchlist(sym);
    else
        m_model.addToWatchlist(sym);
}

QString SymbolPicker::emptyText() const { return pickerEmptyText(m_search); }

QString SymbolPicker::countText() const { return pickerCountText(m_model.watchlist().size()); }

// The scroll area is hidden when no section matches, and paintEvent then draws the empty text in
// its place. update repaints the count in the title.
void SymbolPicker::rebuild()
{
    m_list->setContent(pickerSections(m_model.symbols(), m_search), m_model.watchlist());
    m_scroll->setVisible(!m_list->sections().empty());
    update();
}

void SymbolPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    painter.fillRect(rect(), palette.sheetFill());
    const qreal titleH = lineHeight(titleFont());
    painter.setFont(titleFont());
    painter.setPen(palette.text());
    const QRectF titleRect(kHeaderSide, kHeaderTop, pickerWidth - 2 * kHeaderSide, titleH);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Symbols"));
    // The count sits on the title's baseline.
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF capMetrics(VLDesign::Font::vlCaption());
    // The title is centred vertically in a box of titleH; its baseline is the box top, plus half
    // the leftover height, plus the ascent. The count is drawn on that baseline and right-aligned
    // at the side margin.
    const qreal baseline = kHeaderTop + (titleH - titleMetrics.height()) / 2 + titleMetrics.ascent();
    painter.setFont(VLDesign::Font::vlCaption());
    painter.setPen(palette.muted());
    const QString count = countText();
    painter.drawText(QPointF(pickerWidth - kHeaderSide - capMetrics.horizontalAdvance(count), baseline), count);
    // Drawn on the last pixel row of the top area, which is the extra 1 in topAreaHeight.
    painter.fillRect(QRectF(0, topAreaHeight() - 1, pickerWidth, 1), palette.hairline());
    // Shown only when rebuild hid the scroll area, word-wrapped and centred in the space that the
    // list would take.
    if (m_list->sections().empty()) {
        painter.setFont(VLDesign::Font::vlCaption());
        painter.setPen(palette.muted());
        painter.drawText(QRectF(16, topAreaHeight(), pickerWidth - 32, pickerHeight - topAreaHeight()),
                         Qt::AlignCenter | Qt::TextWordWrap, emptyText());
    }
}

} // namespace velmo
