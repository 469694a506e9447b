/*
 * Builds the market watch pane and routes its actions. A click on a WatchList row goes through
 * select to the model and the defaults, and a row's menu request opens a two-entry MenuPopup. The
 * add button toggles a SymbolPicker inside a PopupCard placed beside the pane. The pane keeps the
 * picker's search text across pop-ups and clears it, together with the pop-up, when the program
 * hides the pane. resizeEvent places the children, and the title bar and column titles are painted
 * directly.
 */
#include "trading/MarketWatch.h"

#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/PopupCard.h"
#include "design/VLScroll.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"
#include "design/detail/MenuPopup.h"
#include "trading/SymbolPicker.h"
#include "trading/WatchList.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

#include <cmath>

namespace velmo {

namespace {

constexpr int kTitlePadding = 10;
// Between the pane and the picker beside it.
constexpr int kPickerGap = 6;

const QFont& titleFont()
{
    static const QFont font = VLDesign::Font::system(11, QFont::Bold);
    return font;
}

const QFont& columnFont()
{
    static const QFont font = VLDesign::Font::system(10);
    return font;
}

// The 18-point plus square of the title bar, without a system bezel.
class AddButton : public QAbstractButton {
public:
    explicit AddButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(MarketWatch::addButtonSize, MarketWatch::addButtonSize);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Add / Remove Symbols"));
        VLDesign::keyboardButton(this, QStringLiteral("Add / Remove Symbols"), 3);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        // Inset by half a pixel so the 1-pixel border falls on whole pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 3, 3);
        p.fillPath(shape, palette.surfaceRaised());
        p.setPen(QPen(palette.borderSoft(), 1));
        p.drawPath(shape);
        const qreal size = 11;
        const QRectF glyph((width() - size) / 2, (height() - size) / 2, size, size);
        VLDesign::VLWebIcon::paint(p, VLDesign::WebIcons::plus, glyph, 2.5, palette.textSecondary());
        VLDesign::FocusRing::paint(p, this);
    }
};

} // namespace

// 3 pixels above and below the rounded-up column-font line.
int MarketWatch::columnHeaderHeight() { return 3 + int(std::ceil(QFontMetricsF(columnFont()).height())) + 3; }

MarketWatch::MarketWatch(TerminalModel& model, Defaults& defaults, QWidget* parent)
    : QWidget(parent), m_model(model), m_defaults(defaults)
{
    setObjectName(QStringLiteral("MarketWatch"));
    m_add = new AddButton(this);
    m_list = new WatchList(model);
    m_scroll = new VLDesign::VLScroll(m_list, this);
    // m_add is held as a QWidget*, so it is cast back to reach QAbstractButton::clicked.
    connect(static_cast<QAbstractButton*>(m_add), &QAbstractButton::clicked, this, &MarketWatch::toggleAdding);
    connect(m_list, &WatchList::rowClicked, this, &MarketWatch::select);
    connect(m_list, &WatchList::rowMenuRequested, this, &MarketWatch::openRowMenu);
}

MarketWatch::~MarketWatch()
{
    // The QPointer reads null once the pop-up has deleted itself on close, which makes this delete
    // a no-op.
    delete m_pickerWindow.data();
    delete m_menu;
}

void MarketWatch::select(const QString& symbol)
{
    m_model.setActiveSymbol(symbol);
    // The model is told first, then the symbol is written to the defaults.
    m_defaults.setString(TerminalModel::symbolKey, symbol);
}

void MarketWatch::remove(const QString& symbol) { m_model.removeFromWatchlist(symbol); }

// Each opening builds a new SymbolPicker and PopupCard. The picker starts from m_search and writes
// every edit back, so the text survives closing and reopening until hideEvent clears it.
void MarketWatch::toggleAdding()
{
    if (adding()) {
        closePicker();
        return;
    }
    // A pop-up card: a click outside it closes it, as a popover does.
    m_picker = new SymbolPicker(m_model, m_search, [this](const QString& text) { m_search = text; });
    auto* window =
        new VLDesign::PopupCard(this, m_picker, [](const VLDesign::Palette& palette) { return palette.sheetFill(); });
    // Hands the pane's palette to the pop-up.
    VLDesign::Env::palette.set(window, VLDesign::Env::palette(this));
    // m_pickerWindow and m_picker are QPointers, so they read null once the pop-up deletes itself
    // on close, and adding() then reads false.
    m_pickerWindow = window;
    // Beside the pane, at its top, where a popover's arrow would leave it.
    window->move(mapToGlobal(QPoint(width() + kPickerGap, 0)));
    // The platform closing the pop-up (a click outside) ends adding.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->show();
}

void MarketWatch::closePicker()
{
    // Closing deletes the pop-up through delete-on-close.
    if (m_pickerWindow)
        m_pickerWindow->close();
}

void MarketWatch::openRowMenu(const QString& symbol, const QPoint& globalPos)
{
    // At most one row menu exists; a new request replaces the old one.
    delete m_menu;
    m_menu = new VLDesign::detail::MenuPopup(this);
    m_menu->setTitles({QStringLiteral("Show on Chart"), QStringLiteral("Remove from Market Watch")});
    // The symbol is captured by value. Indices 0 and 1 follow the order of the titles.
    connect(m_menu, &VLDesign::detail::MenuPopup::chosen, this, [this, symbol](int index) {
        if (index == 0)
            select(symbol);
        else if (index == 1)
            remove(symbol);
    });
    m_menu->popup(globalPos, 0);
}

void MarketWatch::hideEvent(QHideEvent* event)
{
    // The base handler runs first. spontaneous() is true for hides the window system causes, and
    // those are skipped below.
    QWidget::hideEvent(event);
    // Hiding the pane stands for removing it: shown again, it starts with an
    // empty search and no picker. A minimised window is no such hiding.
    if (event->spontaneous())
        return;
    closePicker();
    m_search.clear();
}

void MarketWatch::resizeEvent(QResizeEvent*)
{
    // Right-aligned 10 pixels in from the edge and centred in the bar: (29 − 18) / 2 = 5 in
    // integer division.
    m_add->move(width() - kTitlePadding - addButtonSize, (titleBarHeight - addButtonSize) / 2);
    const int top = titleBarHeight + columnHeaderHeight();
    // Clamped at 0 when the pane is shorter than the title bar plus the column header.
    m_scroll->setGeometry(0, top, width(), std::max(0, height() - top));
}

void MarketWatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    p.fillRect(rect(), palette.panel());
    const QRectF bar(0, 0, width(), titleBarHeight);
    p.fillRect(bar, palette.panelTint());
    p.setFont(titleFont());
    p.setPen(palette.textSecondary());
    // The title stops short of the add button, so it never runs under it.
    p.drawText(bar.adjusted(kTitlePadding, 0, -kTitlePadding - addButtonSize, 0),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Market Watch"));

    const qreal headerH = columnHeaderHeight();
    const QRectF header(0, titleBarHeight, width(), headerH);
    p.fillRect(header, palette.panelHeader());
    // A hairline closes the title bar and a gridline closes the column header, each on the last
    // pixel row of its band.
    p.fillRect(QRectF(0, titleBarHeight - 1, width(), 1), palette.hairline());
    p.fillRect(QRectF(0, header.bottom() - 1, width(), 1), palette.gridline());
    const WatchList::Columns cols = WatchList::columns(width(), 13, 10, 44, 52, 42);
    const QString titles[4] = {QStringLiteral("Symbol"), QStringLiteral("Bid"), QStringLiteral("Ask"),
                               QStringLiteral("Spread")};
    p.setFont(columnFont());
    p.setPen(palette.muted());
    const QFontMetricsF metrics(columnFont());
    for (int i = 0; i < 4; ++i) {
        // Inset by the same 3 pixels as columnHeaderHeight. Symbol is left-aligned and the three
        // price columns are right-aligned.
        const QRectF cell(cols.x[i], header.top() + 3, cols.w[i], headerH - 6);
        p.drawText(cell, (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(titles[i], Qt::ElideRight, cell.width()));
    }
}

} // namespace velmo
