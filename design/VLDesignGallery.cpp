/*
 * Builds a scrolling sample page of the design controls. The constructor fills a Page with a
 * header and six groups, then wraps the page in a VLScroll. Each group is an uppercase muted title
 * over a hairline, followed by rows of sample widgets. PageText and Block take palette lookups
 * instead of fixed colours, so they follow a palette change at their next paint. ToneFollower
 * reapplies the fixed colours that stat items, figures and table cells hold, whenever the
 * environment changes. Page paints the window background and, on top of it, the shadows of the
 * sample cards.
 */
#include "design/VLDesignGallery.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Hairline.h"
#include "design/RoundedRect.h"
#include "design/VLBadge.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLField.h"
#include "design/VLFigure.h"
#include "design/VLIconButton.h"
#include "design/VLJournalLine.h"
#include "design/VLMenuRow.h"
#include "design/VLPopover.h"
#include "design/VLRow.h"
#include "design/VLScroll.h"
#include "design/VLSearchField.h"
#include "design/VLSegmented.h"
#include "design/VLSelect.h"
#include "design/VLStatItem.h"
#include "design/VLStatStrip.h"
#include "design/VLStatusDot.h"
#include "design/VLStepper.h"
#include "design/VLSwitchRow.h"
#include "design/VLTableCell.h"
#include "design/VLTableHeader.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <functional>

namespace VLDesign {

namespace {

// Sample names used wherever the page repeats them.
const QString firstAccount = QStringLiteral("Northfield Capital 8812");
const QString secondAccount = QStringLiteral("Harbor Funding 40215");
const QString demoAccount = QStringLiteral("Demo 991");
const QString aiModel = QStringLiteral("atlas-mini");

using ColorOf = std::function<QColor(const Palette&)>;

// One line of text whose words and colour follow the palette at each paint.
class PageText : public QWidget {
public:
    // The letter spacing is absolute, a fixed amount added after each character whatever the font
    // size.
    PageText(std::function<QString(const Palette&)> text, const QFont& font, ColorOf color, qreal letterSpacing = 0)
        : m_text(std::move(text)), m_font(font), m_color(std::move(color))
    {
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The text is worked out from the palette at the time of the call, so a subtitle can name the
    // current theme.
    QString text() const { return m_text(Env::palette(this)); }
    QSize sizeHint() const override
    {
        // Wide enough for either palette's words.
        const QFontMetricsF metrics(m_font);
        // Example: for the subtitle this measures the sentence ending in "Light." and the one
        // ending in "Dark.", and keeps the longer width. That way the label never clips when the
        // theme switches.
        const qreal w = std::max(metrics.horizontalAdvance(m_text(Theme::light())),
                                 metrics.horizontalAdvance(m_text(Theme::dark())));
        return {int(std::ceil(w)) + 1, int(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_color(Env::palette(this)));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    std::function<QString(const Palette&)> m_text;
    QFont m_font;
    ColorOf m_color;
};

// The words are fixed and only the colour follows the palette. Because the text is painted rather
// than held by a label, the accessible name carries it.
PageText* fixedText(const QString& text, const QFont& font, ColorOf color, qreal letterSpacing = 0)
{
    auto* label = new PageText([text](const Palette&) { return text; }, font, std::move(color), letterSpacing);
    label->setAccessibleName(text);
    return label;
}

// A container painting a rounded fill behind its children, and optionally
// (through a frame on top) clipping their corners and outlining them.
class Block : public QWidget {
public:
    Block(ColorOf fill, std::optional<ColorOf> outline = std::nullopt)
        : m_fill(std::move(fill)), m_outline(std::move(outline))
    {
        // Only an outlined block gets a frame. Without one, children that paint up to the edges
        // show square corners over the rounded fill.
        if (m_outline) {
            m_frame = new Frame(this);
            m_frame->raise();
        }
    }
    static constexpr qreal radius = 6;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRectPath(rect(), radius), m_fill(Env::palette(this)));
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Widgets reparented into the block after construction stack above the frame. Raising it
        // on every resize puts it back on top, covering the whole block.
        if (m_frame) {
            m_frame->setGeometry(rect());
            m_frame->raise();
        }
    }

private:
    // Covers the children's square corners with the page colour and draws
    // the outline over them.
    class Frame : public QWidget {
    public:
        explicit Frame(Block* block) : QWidget(block), m_block(block)
        {
            // The frame lets the pointer through, so the rows under it still receive hover and
            // clicks.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const Palette palette = Env::palette(this);
            QPainterPath outside;
            outside.addRect(rect());
            // The full rect minus the rounded rect leaves only the four corner slivers. Filling
            // them with the window background makes the children's corners look rounded against
            // the page.
            painter.fillPath(outside.subtracted(roundedRectPath(rect(), radius)), palette.windowBackground());
            // The outline is inset by half a pixel so the 1 pt line falls wholly inside the block.
            painter.strokePath(roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5),
                               QPen((*m_block->m_outline)(palette), 1));
        }

    private:
        Block* m_block;
    };

    ColorOf m_fill;
    std::optional<ColorOf> m_outline;
    Frame* m_frame = nullptr;
};

// The white-on-accent capsule standing in for a toast.
class ToastSample : public QWidget {
public:
    ToastSample() { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(Font::vlToast());
        // The text gets 18 pt each side and 11 pt above and below. Together with the radius of
        // half the height in paintEvent(), this makes a capsule.
        return {int(std::ceil(metrics.horizontalAdvance("Toast"))) + 36, int(std::ceil(metrics.height())) + 22};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRectPath(rect(), height() / 2.0), Env::palette(this).accent());
        painter.setFont(Font::vlToast());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, "Toast");
    }
};

// The page itself: its own background, and the shadows of the sample cards
// on it (a card cannot paint outside itself).
class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Env::palette(this).windowBackground());
        painter.setRenderHint(QPainter::Antialiasing);
        detail::paintCardShadows(painter, this);
    }
};

// Clears the margins and sets the spacing. It works for horizontal and vertical boxes alike and
// returns the layout for chaining.
QBoxLayout* row(QBoxLayout* layout, int spacing)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The trailing stretch packs the widgets to the left at their own sizes.
QWidget* hrow(std::initializer_list<QWidget*> widgets, int spacing, Qt::Alignment align = Qt::AlignVCenter)
{
    auto* box = new QWidget;
    auto* layout = row(new QHBoxLayout(box), spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w, 0, align);
    layout->addStretch(1);
    return box;
}

// Upper-cases the title and spaces its letters by 0.6, then puts a hairline under it and the rows
// below in the given order.
QWidget* group(const QString& title, std::initializer_list<QWidget*> rows)
{
    auto* box = new QWidget;
    auto* layout = row(new QVBoxLayout(box), 10);
    layout->addWidget(fixedText(title.toUpper(), Font::vlMicro(), [](const Palette& p) { return p.muted(); }, 0.6));
    layout->addWidget(new Hairline(true, false, false));
    for (QWidget* r : rows)
        layout->addWidget(r);
    return box;
}

QWidget* statusLabel(VLStatusDot::State state, const QString& caption)
{
    return hrow({new VLStatusDot(state, 8),
                 fixedText(caption, Font::vlCaption(), [](const Palette& p) { return p.textTertiary(); })},
                6);
}

template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

template <typename T>
T* fixedWidth(T* widget, int width)
{
    widget->setFixedWidth(width);
    return widget;
}

// Each title also serves as its option's value, and the options keep the order given.
Options sameValueAndTitle(std::initializer_list<const char*> titles)
{
    Options options;
    for (const char* t : titles)
        options.append({QString::fromLatin1(t), QString::fromLatin1(t)});
    return options;
}

QWidget* buttonsGroup()
{
    // All sample buttons hug their content (not wide) and have empty actions, so clicking them
    // does nothing.
    const auto button = [](const char* title, std::optional<VLIcon::Name> icon, VLTone tone, bool enabled) {
        return new VLButton(QString::fromLatin1(title), icon, tone, false, enabled, [] {});
    };
    const auto iconButton = [](VLIcon::Name icon, const char* help, bool active, bool bare) {
        return new VLIconButton(icon, QString::fromLatin1(help), active, 26, bare, [] {});
    };
    // The second row mixes icon buttons, one of them active and one bare, with a segmented control
    // that starts on "Chart".
    return group("Buttons",
                 {hrow({button("Quiet", std::nullopt, VLTone::quiet, true),
                        button("Primary", VLIcon::Name::deploy, VLTone::primary, true),
                        button("Buy", std::nullopt, VLTone::buy, true), button("Sell", std::nullopt, VLTone::sell, true),
                        button("Ghost", std::nullopt, VLTone::ghost, true),
                        button("Disabled", std::nullopt, VLTone::quiet, false)},
                       8),
                  hrow({iconButton(VLIcon::Name::play, "Run", false, false),
                        iconButton(VLIcon::Name::stop, "Stop", false, false),
                        iconButton(VLIcon::Name::grid, "Grid", true, false),
                        iconButton(VLIcon::Name::undo, "Undo", false, false),
                        iconButton(VLIcon::Name::settings, "Settings", false, true),
                        named(new VLSegmented(sameValueAndTitle({"Chart", "Table", "Code"}), QString("Chart")),
                              "segment")},
                       8)});
}

QWidget* inputsGroup()
{
    // The first row aligns its controls to the bottom, so fields of different heights share a
    // lower edge.
    return group(
        "Inputs",
        {hrow({fixedWidth(named(new VLField(QString("Volume"), "", "0.10", false, true, false, std::nullopt), "field"),
                          130),
               fixedWidth(named(new VLSelect(QString("Timeframe"), sameValueAndTitle({"M5", "M15", "H1"}), QString("M15")),
                                "select"),
                          130),
               named(new VLStepper(0.1, 0.01, 0.01, 100, "%.2f"), "lots"),
               fixedWidth(named(new VLSearchField("Search", ""), "search"), 220)},
              10, Qt::AlignBottom),
         hrow({fixedWidth(named(new VLSwitchRow("Cache AI answers",
                                                QString("A second backtest of the same range is free."), true),
                                "switchOn"),
                          300),
               fixedWidth(named(new VLSwitchRow("Live calls", QString("Costs money on every bar."), false), "switchOff"),
                          260)},
              24)});
}

QWidget* stateGroup()
{
    return group("State", {hrow({new VLBadge("DEMO", VLBadge::Tone::demo), new VLBadge("LIVE", VLBadge::Tone::live),
                                 new VLBadge("M15", VLBadge::Tone::accent), new VLBadge("PAUSED", VLBadge::Tone::warn),
                                 new VLBadge("ERROR", VLBadge::Tone::bad), new VLBadge("XAUUSD", VLBadge::Tone::neutral)},
                                8),
                           hrow({statusLabel(VLStatusDot::State::running, "Running"),
                                 statusLabel(VLStatusDot::State::paused, "Paused"),
                                 statusLabel(VLStatusDot::State::stopped, "Stopped"),
                                 statusLabel(VLStatusDot::State::error, "Error"),
                                 statusLabel(VLStatusDot::State::pending, "Deploying")},
                                14)});
}

// Stat items and figures take a fixed colour, so toned ones are rebuilt from
// the palette in force when it changes.
class ToneFollower : public QObject {
public:
    // Parented to the watched widget, the follower is deleted with it. It applies the colour once
    // at construction, so the first paint is already correct.
    ToneFollower(QWidget* watched, std::function<void()> apply) : QObject(watched), m_apply(std::move(apply))
    {
        watched->installEventFilter(this);
        m_apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (Environment::isChange(event))
            m_apply();
        // Returning false lets the event continue to the widget itself.
        return false;
    }

private:
    std::function<void()> m_apply;
};

QWidget* figuresGroup()
{
    auto* openPL = new VLStatItem("Open P/L", "+412.80 USD");
    auto* strip = new VLStatStrip({new VLStatItem("Balance", "25,000.00 USD"), new VLStatItem("Equity", "25,412.80 USD"),
                                   new VLStatItem("Free margin", "24,180.00 USD"), openPL});
    // Only open P/L carries a tone; the other stat items keep their default colour.
    new ToneFollower(openPL, [openPL] { openPL->setTone(Env::palette(openPL).up()); });

    auto* figures = new Block([](const Palette& p) { return p.surfaceSunken(); });
    auto* layout = row(new QHBoxLayout(figures), 0);
    auto* net = new VLFigure("Net profit", "+3,182.40");
    auto* drawdown = new VLFigure("Max drawdown", QString::fromUtf8("\u2212612.10"));
    layout->addWidget(net);
    layout->addWidget(drawdown);
    layout->addWidget(new VLFigure("Win rate", "58%"));
    layout->addWidget(new VLFigure("AI spend", "$4.12"));
    // Net profit takes the palette's up colour and drawdown its down colour. Win rate and AI spend
    // keep the figure's default.
    new ToneFollower(net, [net] { net->setTone(Env::palette(net).up()); });
    new ToneFollower(drawdown, [drawdown] { drawdown->setTone(Env::palette(drawdown).down()); });
    return group("Figures", {strip, figures});
}

QWidget* listsGroup()
{
    // Example: the fixed widths 90 + 60 + 60 + 90, plus 20 of padding and 40 of spacing, come to
    // 360. P/L, the only flexible column, takes whatever width remains beyond that.
    const QList<VLColumn> columns{{"Symbol", 90, Qt::AlignLeft},
                                  {"Side", 60, Qt::AlignLeft},
                                  {"Lots", 60, Qt::AlignRight},
                                  {"Open", 90, Qt::AlignRight},
                                  {"P/L", std::nullopt, Qt::AlignRight}};
    auto* table = new Block([](const Palette& p) { return p.panel(); }, [](const Palette& p) { return p.border(); });
    auto* tableLayout = row(new QVBoxLayout(table), 0);
    tableLayout->addWidget(new VLTableHeader(columns));
    // The lambda captures `columns` by reference. It is called only inside this function, while
    // `columns` still exists.
    const auto makeRow = [&](bool selected, const char* symbol, const char* side, bool buy, const char* lots,
                             const char* open, const QString& profit) {
        auto* sideCell = new VLTableCell(side, columns[1], std::nullopt, true);
        auto* profitCell = new VLTableCell(profit, columns[4]);
        auto* r = new VLRow(selected, 24, {},
                            {new VLTableCell(symbol, columns[0], std::nullopt, true), sideCell,
                             new VLTableCell(lots, columns[2]), new VLTableCell(open, columns[3]), profitCell});
        // Cells take a fixed colour; these follow the palette.
        new ToneFollower(r, [=] {
            // The side cell shows the buy or sell colour and the profit cell up or down. Both are
            // chosen from the row's palette at each environment change.
            const Palette p = Env::palette(r);
            sideCell->setColor(buy ? p.buy() : p.sell());
            profitCell->setColor(buy ? p.up() : p.down());
        });
        return r;
    };
    tableLayout->addWidget(makeRow(false, "XAUUSD", "BUY", true, "0.50", "2412.30", "+182.40"));
    tableLayout->addWidget(makeRow(true, "EURUSD", "SELL", false, "0.20", "1.08452", QString::fromUtf8("\u221218.20")));

    auto* journal = new Block([](const Palette& p) { return p.surfaceSunken(); });
    auto* journalLayout = row(new QVBoxLayout(journal), 0);
    // Six points above and below give the first and last journal lines room inside the sunken
    // block.
    journalLayout->setContentsMargins(0, 6, 0, 6);
    using Level = VLJournalLine::Level;
    journalLayout->addWidget(new VLJournalLine("14:32:01", Level::info, QString::fromUtf8("Started · XAUUSD · M15 · magic 771043")));
    journalLayout->addWidget(new VLJournalLine("15:10:00", Level::ai, aiModel + QString::fromUtf8(" → LONG (0.72) in 412 ms")));
    journalLayout->addWidget(
        new VLJournalLine("15:10:00", Level::trade, "BUY 0.50 XAUUSD @ 2412.30  sl 2404.10  tp 2428.70"));
    journalLayout->addWidget(new VLJournalLine("16:00:00", Level::error, "risk block: daily loss limit reached"));
    return group("Lists", {table, journal});
}

QWidget* overlaysGroup()
{
    const QString dot = QString::fromUtf8(" · ");
    // The sample sheet is destructive and has three detail lines. Its closures are empty, so
    // confirming or cancelling only marks it answered.
    auto* sheet = new VLConfirmSheet(
        "Pull this flow back?", "Three accounts are running it. Pulling back stops them and removes their keys.",
        {firstAccount + dot + "2 positions open", secondAccount + dot + "nothing open", demoAccount + dot + "1 position open"},
        "Pull back", true, [] {}, [] {});
    auto* popover = new VLPopover(
        250, {new VLMenuRow(firstAccount, QString::fromUtf8("Challenge · 25,000 USD"), VLIcon::Name::account, true, [] {}),
              new VLMenuRow(secondAccount, QString::fromUtf8("Funded · 100,000 USD"), VLIcon::Name::account, false, [] {}),
              new VLMenuRow(demoAccount, QString::fromUtf8("Demo · 10,000 USD"), VLIcon::Name::account, false, [] {})});
    auto* side = new QWidget;
    auto* sideLayout = row(new QVBoxLayout(side), 10);
    sideLayout->addWidget(popover, 0, Qt::AlignHCenter);
    sideLayout->addWidget(new ToastSample, 0, Qt::AlignHCenter);
    sideLayout->addStretch(1);
    // Top alignment keeps the short popover column level with the top of the taller sheet.
    return group("Overlays", {hrow({sheet, side}, 14, Qt::AlignTop)});
}

} // namespace

// Only the last word depends on the palette, so the subtitle switches between Dark and Light with
// the theme.
QString VLDesignGallery::subtitle(const Palette& palette)
{
    return QStringLiteral("Every token and control, taken from the web terminal. ")
           + (palette.isDark() ? QStringLiteral("Dark") : QStringLiteral("Light")) + '.';
}

VLDesignGallery::VLDesignGallery(QWidget* parent) : QWidget(parent), m_page(new Page)
{
    // The page uses 24 pt between groups and 24 pt of margin on every side.
    auto* stack = row(new QVBoxLayout(m_page), 24);
    stack->setContentsMargins(24, 24, 24, 24);

    auto* header = new QWidget;
    auto* headerLayout = row(new QVBoxLayout(header), 4);
    headerLayout->addWidget(fixedText("Velmo design kit", Font::vlDisplay(), [](const Palette& p) { return p.text(); }));
    // This label gets subtitle() itself as its text function, so its words are recomputed from the
    // palette at each paint.
    headerLayout->addWidget(named(new PageText(&VLDesignGallery::subtitle, Font::vlCaption(),
                                               [](const Palette& p) { return p.muted(); }),
                                  "subtitle"));
    stack->addWidget(header);
    // The groups appear on the page in this order, and the final stretch keeps them at the top
    // when the page is taller than its content.
    for (QWidget* g : {buttonsGroup(), inputsGroup(), stateGroup(), figuresGroup(), listsGroup(), overlaysGroup()})
        stack->addWidget(g);
    stack->addStretch(1);

    m_scroll = new VLScroll(m_page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

bool VLDesignGallery::event(QEvent* event)
{
    // An environment change can switch the palette, so the widget repaints its own background.
    if (Environment::isChange(event))
        update();
    return QWidget::event(event);
}

void VLDesignGallery::paintEvent(QPaintEvent*)
{
    // Fills with the window background, the same colour the Page uses.
    QPainter(this).fillRect(rect(), Env::palette(this).windowBackground());
}

} // namespace VLDesign
