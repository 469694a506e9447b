/*
 * Shows the trader's uploaded files in two tabs: indicator bundles from VeskLibrary, and bot
 * bundles with their configured instances from BotsStore. The stores' change signals queue one
 * rebuild per event-loop turn. rebuild sets the tabs, banner, count, outcome line and search
 * fields, then fillContent shows either the selected instance's InstanceDetail or a list that is
 * rebuilt only when its ListState snapshot has changed. Configure, removal, webhook and stop-all
 * sheets are opened one at a time through present and closeDependent. Each asynchronous reply is
 * checked against an AwaitScope, so a reply that arrives after its session or sheet has changed is
 * dropped.
 */
#include "bots/ui/FilesSheet.h"

#include "bots/BotsStore.h"
#include "bots/ui/ConfigureSheet.h"
#include "bots/ui/InstanceDetail.h"
#include "bots/ui/RemovalSheet.h"
#include "bots/ui/WebhookSheet.h"
#include "bots/ui/detail/ToneLabel.h"
#include "core/AwaitScope.h"
#include "core/TerminalModel.h"
#include "core/Transport.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/KeyboardRow.h"
#include "design/PressedRecord.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/ScrollBodyFrame.h"
#include "design/TabOrder.h"
#include "design/Tokens.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLIconButton.h"
#include "design/VLMenuStyle.h"
#include "design/VLScrim.h"
#include "design/VLScroll.h"
#include "design/VLSearchField.h"
#include "design/VLStatusDot.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"
#include "scripting/VeskLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <QCoroTask>

namespace velmo {

using namespace VLDesign;
using botui::ToneLabel;

namespace {

using Role = std::function<QColor(const Palette&)>;

// Plain text, so a bundle or bot name that looks like markup is shown as it is typed, not rendered
// as rich text.
ToneLabel* label(const QString& text, const QFont& font, Role role, bool wraps = false)
{
    auto* l = new ToneLabel(text, font, std::move(role), wraps);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A rounded tile filled and optionally outlined in palette roles.
class Tile : public QWidget {
public:
    // An empty fill role paints no fill, as in the drop zone. An empty border role draws no
    // outline.
    Tile(qreal radius, Role fill, Role border = {}, Qt::PenStyle style = Qt::SolidLine)
        : m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border)), m_style(style)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette palette = Env::palette(this);
        const QRectF box = QRectF(rect());
        if (m_fill)
            painter.fillPath(roundedRectPath(box, m_radius), m_fill(palette));
        if (m_border) {
            // A solid border is 1px and a dashed one 1.5px. Qt measures a dash pattern in pen
            // widths, so dividing by 1.5 gives dashes of 5px and gaps of 4px on screen.
            QPen pen(m_border(palette), m_style == Qt::SolidLine ? 1.0 : 1.5);
            if (m_style != Qt::SolidLine)
                pen.setDashPattern({5 / 1.5, 4 / 1.5});
            painter.setPen(pen);
            // The stroke is inset by half its width so it lies wholly inside the widget, and the
            // radius shrinks by the same amount to stay concentric. With a 1.5px pen and radius
            // 12, the path is inset 0.75 with radius 11.25.
            const qreal in = pen.widthF() / 2;
            painter.drawPath(roundedRectPath(box.adjusted(in, in, -in, -in), m_radius - in));
        }
    }

private:
    qreal m_radius;
    Role m_fill;
    Role m_border;
    Qt::PenStyle m_style;
};

// The engine warning strip.
class Banner : public QWidget {
public:
    Banner()
    {
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(6);
        // Created with an empty colour; the palette callback below gives it the warning colour.
        auto* icon = new VLWebIcon(WebIcons::warning, 13, 1.9, QColor());
        botui::followPalette(icon, [icon](const Palette& p) { icon->setColor(p.warning()); });
        row->addWidget(icon);
        row->addWidget(label(FilesText::bannerText(), Font::vlCaption(), [](const Palette& p) { return p.warning(); }));
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The strip's background is the warning colour at 12% alpha, under the full-strength icon
        // and text.
        QColor fill = Env::palette(this).warning();
        fill.setAlphaF(0.12);
        painter.fillRect(rect(), fill);
    }
};

// The card of one uploaded bundle with its caller's buttons, and its detail
// tile below.
QWidget* fileRow(const BotBundle& bundle, const QList<QWidget*>& actions)
{
    // Returns one widget stacking the card (names on the left, actions on the right) over the
    // detail tile, 6px apart.
    auto* row = new QWidget;
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    auto* card = new Tile(
        12, [](const Palette& p) { return p.sheetCard(); }, [](const Palette& p) { return p.sheetCardBorder(); });
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(11);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = label(
        bundle.name, Font::system(12.5, QFont::Bold), [](const Palette& p) { return p.text(); }, true);
    texts->addWidget(name);
    auto* subtitle = label(FilesText::fileSubtitle(bundle), Font::monospacedDigit(Font::system(10.5)),
                           [](const Palette& p) { return p.muted(); });
    // With an ignored width hint, a long subtitle does not widen the card; it gets only the width
    // the layout gives it.
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    line->addSpacing(8);
    // The caller's buttons go in the order given, each vertically centred beside the texts.
    for (QWidget* action : actions)
        line->addWidget(action, 0, Qt::AlignVCenter);
    stack->addWidget(card);

    auto* tile = new Tile(10, [](const Palette& p) { return p.sheetTile(); });
    auto* tileLine = new QVBoxLayout(tile);
    tileLine->setContentsMargins(12, 8, 12, 8);
    tileLine->addWidget(label(
        FilesText::fileDetail(bundle), Font::system(10.5), [](const Palette& p) { return p.textTertiary(); }, true));
    stack->addWidget(tile);
    return row;
}

// The property naming the instance a row stands for, so the keyboard finds
// the same row in a rebuilt list.
constexpr const char* kInstanceRowId = "velmoInstanceRowId";

// The keyboard's and the screen reader's item of an instance row: a Tab stop
// over the row's painted part, read as one list item named by the bot; Return
// or Space selects it, the Menu key (or Shift+F10) opens the row's menu. The
// row's Start or Stop button is its sibling, so that it is reached on its own.
class InstanceItem : public QWidget {
public:
    // The row id lets refreshContent and handKeysBack find this item again after the list is
    // rebuilt.
    InstanceItem(const QString& id, const QString& name, std::function<void()> onSelect,
                 std::function<void()> onMenu)
    {
        setProperty(kInstanceRowId, id);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        VLDesign::keyboardRow(this, QAccessible::ListItem, name, 0, [onSelect = std::move(onSelect)] {
            // A row built without a select callback still takes Return and Space, doing nothing.
            if (onSelect)
                onSelect();
        });
        // The Menu key and Shift+F10 both open the row's menu at menuPlace, through the row's
        // openMenu.
        VLDesign::pressKeys(this, {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)},
                            std::move(onMenu));
    }

protected:
    // Paints only the focus ring; the name, caption, dot and selection are painted by the
    // InstanceRow behind it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        FocusRing::paint(painter, this);
    }
    // Clicks and the context menu are the row's: the events go on to it.
};

// The list row of one configured instance: painted, with its item and its
// start or stop button.
class InstanceRow : public QWidget {
public:
    // `shown` is a start or stop on its way or in doubt: the row shows it, and
    // its button already offers the other one (a bot starting can be stopped).
    // `tieMenu` is given each menu the row opens, to close it with the session.
    InstanceRow(const BotInstance& instance, bool selected, FilesText::BotShown shown,
                std::function<void()> onSelect, std::function<void()> onStart, std::function<void()> onStop,
                std::function<void()> onDelete, std::function<void(QMenu*)> tieMenu)
        : m_instance(instance), m_selected(selected), m_shown(shown), m_onSelect(std::move(onSelect)),
          m_onStart(std::move(onStart)), m_onStop(std::move(onStop)), m_onDelete(std::move(onDelete)),
          m_tieMenu(std::move(tieMenu))
    {
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // Also set on the row, so a walk up from the Start or Stop button (a child of the row, not
        // of the item) still finds the id.
        setProperty(kInstanceRowId, instance.id);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 10, 0);
        row->setSpacing(8);
        // Captures this, so a keyboard select or menu always goes through the row's current
        // callbacks.
        m_item = new InstanceItem(instance.id, instance.name, [this] {
            if (m_onSelect)
                m_onSelect();
        }, [this] { openMenu(menuPlace()); });
        // The painted caption, read after the name: what is on its way or in doubt.
        m_item->setAccessibleDescription(FilesText::instanceSubtitle(instance, shown));
        row->addWidget(m_item, 1);
        // Chooses the icon, the label and the callback together. A bot shown as starting counts as
        // running, so its button offers Stop.
        const bool running = FilesText::shownRunning(instance, shown);
        // The chosen std::function is copied into the button now, so later changes to the row's
        // members do not reach it.
        auto* button = new VLIconButton(running ? VLIcon::Name::stop : VLIcon::Name::play,
                                        running ? QStringLiteral("Stop") : QStringLiteral("Start"), false, 18, true,
                                        running ? m_onStop : m_onStart);
        // Named for its bot: among the list's buttons a screen reader says which.
        button->setAccessibleName(FilesText::runControlName(running, instance.name));
        row->addWidget(button, 0, Qt::AlignVCenter);
    }

    QWidget* item() const { return m_item; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette palette = Env::palette(this);
        if (m_selected)
            painter.fillRect(rect(), palette.selection());
        // The dot is centred 14px from the left (a 10px margin plus a 4px radius), halfway down
        // the 44px row.
        const QPointF dot(10 + 4, height() / 2.0);
        // In doubt wins over every other state. A state that is neither known nor toggling gets
        // the open ring. Any other case uses the instance's own state.
        if (m_shown.inDoubt) {
            VLStatusDot::paint(painter, dot, VLStatusDot::State::pending, 8, palette);
        } else if (!m_shown.known && !m_shown.toggling) {
            // Neither running nor stopped: an open ring.
            painter.save();
            painter.setPen(QPen(palette.muted(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(dot, 3.25, 3.25);
            painter.restore();
        } else {
            VLStatusDot::paint(painter, dot, FilesText::instanceState(m_instance), 8, palette);
        }
        // The text starts at 26px (margin 10, dot 8, gap 8). It ends 36px from the right, which
        // leaves the layout's 10px right margin, the 18px button and the 8px spacing.
        const qreal x = 10 + 8 + 8;
        const qreal right = width() - 10 - 18 - 8;
        QFont strong = Font::vlBodyStrong();
        QFont caption = Font::monospacedDigit(Font::vlCaption());
        const QFontMetricsF top(strong), bottom(caption);
        // Name line, a 1px gap and the caption line form one block centred vertically. For
        // example, a 30px block in the 44px row starts at y = 7.
        const qreal block = top.height() + 1 + bottom.height();
        const qreal y = (height() - block) / 2;
        painter.setFont(strong);
        painter.setPen(palette.text());
        painter.drawText(QRectF(x, y, right - x, top.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         top.elidedText(m_instance.name, Qt::ElideRight, right - x));
        painter.setFont(caption);
        painter.setPen(palette.textTertiary());
        painter.drawText(QRectF(x, y + top.height() + 1, right - x, bottom.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         bottom.elidedText(FilesText::instanceSubtitle(m_instance, m_shown), Qt::ElideRight,
                                           right - x));
        // The bottom hairline is the border colour at half its own alpha.
        QColor line = palette.border();
        line.setAlphaF(line.alphaF() * 0.5);
        painter.fillRect(QRectF(0, height() - 1, width(), 1), line);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Only a left press is recorded, with this row's id, for the release to match.
        if (event->button() == Qt::LeftButton)
            m_press.press(m_instance.id);
        QWidget::mousePressEvent(event);
    }

    // The list may be built again under a held button: a row that was not
    // the one pressed selects nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A release outside the row passes no id, so dragging off the row before letting go
        // selects nothing.
        const bool inside = rect().contains(event->position().toPoint());
        if (m_press.release(inside ? std::optional<QString>(m_instance.id) : std::nullopt) && m_onSelect)
            m_onSelect();
    }

    // A mouse context menu opens at the pointer; a keyboard one opens under the name.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The window system may turn the Menu key into a context menu at the row's centre.
        openMenu(event->reason() == QContextMenuEvent::Keyboard ? menuPlace() : event->globalPos());
    }

private:
    // Where the menu opens from the keyboard: under the row's name.
    QPoint menuPlace() const { return mapToGlobal(QPoint(10, height())); }

    // The list is rebuilt whenever a bot changes state, this row included,
    // and that often happens while its menu is open: the menu belongs to the
    // window, runs no event loop of its own, and acts on the record it was
    // opened for, so Stop still stops after the row has gone. It closes with
    // the session it was opened in.
    void openMenu(QPoint at)
    {
        // Parented to the window, not the row, so deleting the row in a rebuild does not delete
        // the open menu. WA_DeleteOnClose frees it once it closes.
        auto* menu = new QMenu(window());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The list's tieMenu connects the store's sessionEnded signal to this menu's close.
        if (m_tieMenu)
            m_tieMenu(menu);
        VLDesign::VLMenuStyle::apply(menu);
        const bool running = FilesText::shownRunning(m_instance, m_shown);
        // Copies of the callbacks are captured by value, so the actions still work after the row
        // that made them is gone. Using the menu as the context object ties the connections to the
        // menu's life.
        auto first = running ? m_onStop : m_onStart;
        menu->addAction(running ? QStringLiteral("Stop") : QStringLiteral("Start"), menu, [first] { first(); });
        menu->addSeparator();
        auto remove = m_onDelete;
        menu->addAction(QStringLiteral("Remove this configuration"), menu, [remove] { remove(); });
        // popup returns at once, unlike exec, so no nested event loop runs while the list rebuilds
        // underneath.
        menu->popup(at);
    }

    // A copy of the record, so painting and the menu do not depend on the store's vector, which a
    // reload may replace.
    BotInstance m_instance;
    bool m_selected;
    FilesText::BotShown m_shown;
    std::function<void()> m_onSelect, m_onStart, m_onStop, m_onDelete;
    std::function<void(QMenu*)> m_tieMenu;
    // Holds the id of the row pressed, so that only that row's release selects.
    VLDesign::PressedRecord<QString> m_press;
    QWidget* m_item = nullptr;
};

// A tab title with the accent bar under the shown one.
class TabTitle : public QAbstractButton {
public:
    explicit TabTitle(const QString& title)
    {
        setText(title);
        // Checkable, so rebuild can mark the shown tab with setChecked.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Font::system(11.5, QFont::Bold));
        // Tab reaches it, Space or Return shows its tab.
        keyboardButton(this, title, 4);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Text width plus 26px by text height plus 18px. The bottom 2px of that height holds the
        // accent bar.
        return {metrics.horizontalAdvance(text()) + 26, metrics.height() + 18};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Palette palette = Env::palette(this);
        painter.setFont(font());
        painter.setPen(isChecked() ? palette.text() : palette.muted());
        // The text is centred in the area above the bar's 2px.
        painter.drawText(rect().adjusted(0, 0, 0, -2), Qt::AlignCenter, text());
        if (isChecked())
            painter.fillRect(QRectF(0, height() - 2, width(), 2), palette.accent());
        // Above the accent bar, which would hide the ring's lower side.
        FocusRing::paint(painter, this, QRectF(0, 0, width(), height() - 2), FocusRing::cornerRadius(this));
    }
};

// A centred, wrapping, muted message with 26px above and below, used for each empty list.
QWidget* emptyText(const QString& text)
{
    auto* l = label(
        text, Font::system(11.5), [](const Palette& p) { return p.muted(); }, true);
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(0, 26, 0, 26);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return l;
}

QWidget* section(const QString& title)
{
    auto* l = label(title, Font::system(10.5, QFont::Bold), [](const Palette& p) { return p.muted(); });
    l->setContentsMargins(0, 6, 0, 0);
    return l;
}

QWidget* dropZone(const QString& extension, const QString& kind, const QString& detail)
{
    // No fill role, so only the dashed outline is drawn.
    auto* zone = new Tile(
        12, {}, [](const Palette& p) { return p.sheetTileBorder(); }, Qt::DashLine);
    zone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(zone);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(3);
    // Rich text, so the extension can be bold. The extension and kind are HTML-escaped because
    // they are placed inside markup.
    auto* first = new ToneLabel(
        QStringLiteral("Drop an <b>") + extension.toHtmlEscaped() + QStringLiteral("</b> ") + kind.toHtmlEscaped() +
            QStringLiteral(" here, or use Add a File."),
        Font::system(11.5), [](const Palette& p) { return p.muted(); }, true);
    first->setTextFormat(Qt::RichText);
    first->setAlignment(Qt::AlignCenter);
    stack->addWidget(first);
    // The detail line goes through label, so it stays plain text.
    auto* second = label(
        detail, Font::system(11.5), [](const Palette& p) { return p.muted(); }, true);
    second->setAlignment(Qt::AlignCenter);
    stack->addWidget(second);
    return zone;
}

// A band with a full-width hairline in the soft border colour along its top
// or bottom edge.
class RuledBand : public QWidget {
public:
    explicit RuledBand(Qt::Edge edge) : m_edge(edge) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The hairline is row 0 for a top edge and row height − 1 for a bottom edge.
        const int y = m_edge == Qt::TopEdge ? 0 : height() - 1;
        painter.fillRect(QRect(0, y, width(), 1), Env::palette(this).borderSoft());
    }

private:
    Qt::Edge m_edge;
};

// Only local files ending in vlb or vli pass, with the suffix lower-cased first. "Bot.VLB" passes;
// a remote URL or a .zip does not.
bool isBundleFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    return suffix == QLatin1String("vlb") || suffix == QLatin1String("vli");
}

} // namespace

namespace {

// The indicator list is fetched again only in the session the file went to.
QCoro::Task<void> installThenList(QPointer<BotsStore> bots, QPointer<VeskLibrary> vesk, AwaitScope session,
                                  QUrl url)
{
    // Without the store, no install is made, but the indicator list is still fetched if the
    // session is current.
    if (bots)
        co_await bots->install(std::move(url));
    if (vesk && session.current())
        co_await vesk->refresh();
}

// Removes the bundle; only a removal that happened drops its stored settings
// (whatever session follows: the bundle is gone from the platform).
QCoro::Task<void> removeBundle(QPointer<BotsStore> bots, QPointer<VeskLibrary> vesk, AwaitScope session,
                               BotBundle bundle)
{
    if (!bots)
        co_return;
    // Waits for the removal's outcome before touching the indicator library.
    const bool removed = co_await bots->remove(bundle);
    if (!vesk)
        co_return;
    // Stored settings are forgotten even if the session has changed, since the bundle is gone
    // either way. The list is fetched again only in the session that asked.
    if (removed)
        vesk->forget(bundle.id);
    if (session.current())
        co_await vesk->refresh();
}

QCoro::Task<void> fetchPlan(AwaitScope scope, QPointer<BotsStore> bots, QString id,
                            std::function<void(std::optional<BotRemoval>)> done)
{
    // Without a store or transport, the plan stays empty.
    Transport* transport = bots ? bots->transport() : nullptr;
    std::optional<BotRemoval> plan;
    if (transport) {
        try {
            plan = co_await transport->removal(id);
        } catch (...) {
            plan.reset(); // a plan that cannot be fetched opens nothing
        }
    }
    // done is called only while the scope is current, and then even with an empty plan. Its caller
    // must treat an empty plan as nothing to show.
    if (scope.current())
        done(std::move(plan));
}

QCoro::Task<void> appearTask(QPointer<BotsStore> bots, QPointer<VeskLibrary> vesk, AwaitScope scope)
{
    // Bots are fetched first, then indicators, and the stream is started only after both replies
    // are in.
    if (bots)
        co_await bots->refresh();
    if (vesk)
        co_await vesk->refresh();
    // A session that ended meanwhile gets no stream.
    if (bots && scope.current())
        bots->listen();
}

// Taking the callable by value keeps it, and its captures, in this coroutine's frame while it is
// suspended. Calling a capturing coroutine lambda directly would leave those captures in a
// temporary that ends with the full expression.
template <typename Op> QCoro::Task<void> run(Op op)
{
    co_await op();
}

} // namespace

FilesSheet::FilesSheet(TerminalModel& model, BotsStore& bots, std::function<void()> onClose, Options options,
                       QWidget* parent)
    : VLDesign::detail::Card(Radius::modal, parent), m_onClose(std::move(onClose)), m_model(model), m_bots(bots),
      m_vesk(options.vesk ? *options.vesk : VeskLibrary::shared()), m_options(options)
{
    setObjectName(QStringLiteral("FilesSheet"));
    // Drops are accepted over the whole sheet; dropEvent and dropUrls filter what was dropped.
    setAcceptDrops(true);
    Env::inSheet.set(this, true);
    setInertKeys(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(sheetWidth);
    // The sheet is never taller than the cap; content beyond it scrolls inside the area added
    // below.
    setMaximumHeight(maximumSheetHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(makeHeader());

    auto* noteRow = new QWidget;
    auto* noteMargins = new QVBoxLayout(noteRow);
    noteMargins->setContentsMargins(18, 0, 18, 0);
    auto* note = new Tile(
        14, [](const Palette& p) { return p.sheetCard(); }, [](const Palette& p) { return p.sheetCardBorder(); });
    note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* noteLine = new QVBoxLayout(note);
    noteLine->setContentsMargins(14, 11, 14, 11);
    noteLine->addWidget(label(
        QStringLiteral("Your .vli indicators draw on the chart in this app. Your .vlb bots "
                       "run on "
                       "Velmo's servers: you can close this app and they keep trading."),
        Font::system(11), [](const Palette& p) { return p.textTertiary(); }, true));
    noteMargins->addWidget(note);
    frame->addWidget(noteRow);
    frame->addWidget(makeTabs());

    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(16, 14, 16, 14);
    body->setSpacing(10);
    m_banner = new Banner;
    body->addWidget(m_banner);
    m_indicatorsHead = new QWidget;
    {
        auto* stack = new QVBoxLayout(m_indicatorsHead);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        stack->addWidget(makeSearchRow(FilesTab::indicators));
        stack->addWidget(dropZone(QStringLiteral(".vli"), QStringLiteral("indicator"),
                                  QStringLiteral("An indicator runs on your chart, in this app.")));
        m_libraryError = label(
            {}, Font::system(11.5), [](const Palette& p) { return p.sell(); }, true);
        stack->addWidget(m_libraryError);
    }
    m_indicatorsHead->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    body->addWidget(m_indicatorsHead);
    m_botsHead = new QWidget;
    {
        auto* stack = new QVBoxLayout(m_botsHead);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        stack->addWidget(makeSearchRow(FilesTab::bots));
        stack->addWidget(dropZone(QStringLiteral(".vlb"), QStringLiteral("bot"),
                                  QStringLiteral("A bot runs on Velmo's servers, around the clock.")));
    }
    m_botsHead->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    body->addWidget(m_botsHead);
    m_list = new QWidget;
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    body->addWidget(m_list);
    body->addStretch(1);
    // The body goes into a scroll view. The tab order later puts the footer after this view.
    m_content = new VLScroll(content);
    // The scrolling content area: as tall as its content, at least the
    // minimum; the sheet's cap cuts it shorter and the rest scrolls.
    auto* area = new ScrollBodyFrame(content, m_content,
                                     {.minimum = minimumContentHeight,
                                      .shrinkTo = minimumContentHeight,
                                      .widthForHint = FilesSheet::sheetWidth});
    // Together with the frame's minimum, this keeps a short list or an empty state from collapsing
    // the sheet.
    area->setMinimumHeight(minimumContentHeight);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    frame->addWidget(area, 1);
    frame->addWidget(makeFooter());

    // Rebuild once per turn however many of the observed values change together.
    const auto queue = [this] {
        // m_rebuildQueued makes signals in the same turn share one queued rebuild. For example,
        // bundlesChanged and instancesChanged after one reload cause a single rebuild, and the
        // flag is cleared just before that rebuild runs.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rebuildQueued = false;
                rebuild();
            },
            Qt::QueuedConnection);
    };
    // Seven store signals share the queue, so any change to what the sheet shows is repainted on
    // the next turn.
    for (auto signal : {&BotsStore::bundlesChanged, &BotsStore::instancesChanged, &BotsStore::limitsChanged,
                        &BotsStore::detailChanged, &BotsStore::selectedInstanceChanged, &BotsStore::searchChanged,
                        &BotsStore::togglingChanged})
        connect(&m_bots, signal, this, queue);
    // The same queue serves the indicator library's five signals.
    for (auto signal : {&VeskLibrary::bundlesChanged, &VeskLibrary::totalChanged, &VeskLibrary::queryChanged,
                        &VeskLibrary::errorChanged, &VeskLibrary::entriesChanged})
        connect(&m_vesk, signal, this, queue);
    // A sheet still open when another session begins lists that session's
    // files (queued: after the store has let go of the session before).
    connect(
        &m_model, &TerminalModel::sessionChanged, this,
        [this] {
            // The new session is listed only if the sheet is showing, is live, and the model has a
            // session. Closing or logging out does not fetch.
            if (isVisible() && m_options.live && m_model.session())
                appear();
        },
        Qt::QueuedConnection);
    // The newest of the store's outcome texts stands above the footer.
    connect(&m_bots, &BotsStore::errorChanged, this, [this] {
        // A new error replaces any outcome. A cleared error removes only a failure, so a notice
        // shown since stays. This rebuild runs at once, not through the queue.
        if (m_bots.error())
            m_outcome = Outcome{*m_bots.error(), true};
        else if (m_outcome && m_outcome->failure)
            m_outcome.reset(); // what failed has since gone through
        rebuild();
    });
    connect(&m_bots, &BotsStore::noticeChanged, this, [this] {
        // A cleared notice leaves the outcome as it is; only a new notice replaces it.
        if (m_bots.notice())
            m_outcome = Outcome{*m_bots.notice(), false};
        rebuild();
    });
    // The first rebuild fills the sheet before it is shown; showEvent rebuilds again.
    rebuild();
}

FilesSheet::~FilesSheet()
{
    // The dependent sheet goes with the scrim presenting it: a scrim left
    // behind would dim the window over a card that is gone.
    if (QWidget* card = m_dependent.data()) {
        // Deleted at once, not through deleteLater, because the sheet is going away now. A card
        // shown without a scrim is deleted on its own.
        if (VLScrim* scrim = VLScrim::of(card))
            delete scrim;
        else
            delete card;
    }
}

QWidget* FilesSheet::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 16, 18, 12);
    row->setSpacing(10);
    auto* title = label(QStringLiteral("Files"), Font::system(19, QFont::ExtraBold),
                        [](const Palette& p) { return p.text(); });
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Closing only calls the owner's callback; hiding or deleting the sheet is left to that owner.
    m_close = new VLDesign::detail::CloseButton([this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    return header;
}

QWidget* FilesSheet::makeTabs()
{
    m_tabStrip = new RuledBand(Qt::BottomEdge);
    auto* row = new QHBoxLayout(m_tabStrip);
    row->setContentsMargins(16, 10, 16, 1);
    row->setSpacing(2);
    for (FilesTab tab : {FilesTab::indicators, FilesTab::bots}) {
        auto* tabButton = new TabTitle(FilesText::tabTitle(tab));
        // rebuild compares this property with the current tab to check the right title.
        tabButton->setProperty("filesTab", FilesText::rawValue(tab));
        // Switching tabs also clears the selected instance, so the detail view gives way to the
        // list.
        connect(tabButton, &QAbstractButton::clicked, this, [this, tab] {
            setTab(tab);
            m_bots.select(std::nullopt);
        });
        m_tabButtons << tabButton;
        row->addWidget(tabButton);
    }
    row->addStretch(1);
    return m_tabStrip;
}

// The outcome line over the count and Stop All Bots.
QWidget* FilesSheet::makeFooter()
{
    m_footer = new RuledBand(Qt::TopEdge);
    auto* footerStack = new QVBoxLayout(m_footer);
    footerStack->setContentsMargins(16, 11, 16, 11);
    footerStack->setSpacing(6);
    // The role reads m_outcome when the label paints; rebuild also replaces the role whenever
    // there is an outcome.
    m_outcomeLabel = label(
        {}, Font::system(11),
        [this](const Palette& p) { return m_outcome && m_outcome->failure ? p.sell() : p.textTertiary(); }, true);
    footerStack->addWidget(m_outcomeLabel);
    auto* footerRow = new QHBoxLayout;
    footerRow->setSpacing(10);
    m_count = label({}, Font::monospacedDigit(Font::system(11)), [](const Palette& p) { return p.muted(); });
    footerRow->addWidget(m_count, 1);
    // Stop All asks for confirmation first; it is shown only on the bots tab.
    m_stopAll = new VLButton(QStringLiteral("Stop All Bots"), std::nullopt, VLTone::danger, false, true,
                             [this] { confirmStopAll(); });
    footerRow->addWidget(m_stopAll);
    footerStack->addLayout(footerRow);
    return m_footer;
}

Shadow FilesSheet::shadow() const
{
    // The modal shade for the palette's dark or light mode, with a 30px blur offset 8px down.
    return {Shade::modal(Env::palette(this).isDark()), 30, QPointF(0, 8)};
}

QSize FilesSheet::sizeHint() const
{
    return {sheetWidth, heightForWidth(sheetWidth)};
}

int FilesSheet::heightForWidth(int width) const
{
    // The layout's height for this width, or its plain size hint when it has none, capped at
    // maximumSheetHeight.
    const int natural = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                      : layout()->totalSizeHint().height();
    return std::min(natural, maximumSheetHeight);
}

void FilesSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The sheet's fill follows its own corner radius; the children paint over it.
    painter.fillPath(roundedRectPath(rect(), cornerRadius()), Env::palette(this).sheetFill());
}

InstanceDetail* FilesSheet::instanceDetail() const
{
    return m_detailView.data();
}

VLSearchField* FilesSheet::searchField(FilesTab tab) const
{
    // Looks in the tab's header; each header holds the one search field that makeSearchRow made
    // for it.
    QWidget* head = tab == FilesTab::indicators ? m_indicatorsHead : m_botsHead;
    return head ? head->findChild<VLSearchField*>() : nullptr;
}

QWidget* FilesSheet::makeSearchRow(FilesTab tab)
{
    auto* row = new QWidget;
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const bool indicators = tab == FilesTab::indicators;
    // The field starts from the store's current query, so reopening keeps the last search.
    auto* field = new VLSearchField(indicators ? QStringLiteral("Search your indicators\u2026")
                                               : QStringLiteral("Search your bots\u2026"),
                                    indicators ? m_vesk.query() : m_bots.search());
    line->addWidget(field, 1);
    // Edits go to the library's query or the store's search, then start a fetch.
    connect(field, &VLSearchField::textEdited, this, [this, indicators](const QString& text) {
        if (indicators) {
            m_vesk.setQuery(text);
            refreshIndicators();
        } else {
            m_bots.setSearch(text);
            refreshBots();
        }
    });
    // Return fetches again without changing the text, for example to pick up files uploaded
    // elsewhere.
    if (field->entry())
        connect(field->entry(), &QLineEdit::returnPressed, this,
                [this, indicators] { indicators ? refreshIndicators() : refreshBots(); });
    line->addWidget(new VLButton(QStringLiteral("Add a File"), std::nullopt, VLTone::primary, false, true,
                                 [this] { chooseFile(); }));
    return row;
}

void FilesSheet::refreshIndicators()
{
    // Without a transport there is nothing to fetch, and the running flag stays clear.
    if (!m_vesk.transport())
        return;
    // While a fetch is on its way, further requests only mark that another is wanted. Three
    // keystrokes during one fetch lead to one more fetch, not three.
    if (m_indicatorSearch.running) {
        m_indicatorSearch.again = true;
        return;
    }
    m_indicatorSearch.running = true;
    QPointer<FilesSheet> self(this);
    QPointer<VeskLibrary> vesk(&m_vesk);
    run([self, vesk]() -> QCoro::Task<void> {
        bool again = true;
        while (again && vesk) {
            co_await vesk->refresh();
            // If the sheet is gone, the loop ends without touching its members.
            if (!self)
                co_return;
            // Reads and clears the flag in one step, so a request made during this fetch causes
            // exactly one more pass.
            again = std::exchange(self->m_indicatorSearch.again, false);
        }
        // The flag is cleared and the list rebuilt after the last pass; fillContent holds the old
        // rows while a pass is wanted.
        if (self) {
            self->m_indicatorSearch.running = false;
            self->rebuild();
        }
    });
}

void FilesSheet::refreshBots()
{
    // The bots search uses the same coalescing loop, with its own flags, against the bots store.
    if (!m_bots.transport())
        return;
    if (m_botSearch.running) {
        m_botSearch.again = true;
        return;
    }
    m_botSearch.running = true;
    QPointer<FilesSheet> self(this);
    QPointer<BotsStore> bots(&m_bots);
    run([self, bots]() -> QCoro::Task<void> {
        bool again = true;
        while (again && bots) {
            co_await bots->refresh();
            if (!self)
                co_return;
            again = std::exchange(self->m_botSearch.again, false);
        }
        if (self) {
            self->m_botSearch.running = false;
            self->rebuild();
        }
    });
}

void FilesSheet::setTab(FilesTab tab)
{
    // Picking the shown tab again costs no rebuild.
    if (m_tab == tab)
        return;
    m_tab = tab;
    rebuild();
}

QString FilesSheet::countText() const
{
    // Whether an instance is selected, the counts of instances and bot files, the limits, and the
    // indicator total all feed the footer text.
    return FilesText::count(m_tab, m_bots.selectedInstance().has_value(), m_bots.instances().size(),
                            FilesText::botFiles(m_bots.bundles()).size(), m_bots.limits(), m_vesk.total());
}

bool FilesSheet::bannerShown() const
{
    return FilesText::showsBanner(m_bots.limits());
}

void FilesSheet::showEvent(QShowEvent* event)
{
    VLDesign::detail::Card::showEvent(event);
    // A spontaneous show, such as a window being restored, neither clears the outcome nor fetches
    // again.
    if (event->spontaneous())
        return;
    // Its height follows the content (list, detail, a short empty state); the
    // top edge stays where it opened, so the tabs and filters stay under the
    // pointer.
    if (VLScrim* scrim = VLScrim::of(this))
        scrim->setHoldsTopEdge(true);
    // Each opening starts without the previous opening's outcome text.
    m_outcome.reset();
    rebuild();
    if (m_options.live)
        appear();
}

void FilesSheet::appear()
{
    // Both stores use the model's transport; the bots store also follows the model's sessions.
    Transport* transport = &m_model.transport();
    m_bots.setTransport(transport);
    m_bots.followSession(m_model);
    m_vesk.setTransport(transport);
    // The fetches are bound to the current session, so listening starts only if it is still
    // current.
    AwaitScope scope;
    scope.session(&m_model);
    appearTask(&m_bots, &m_vesk, std::move(scope));
}

AwaitScope FilesSheet::requestScope() const
{
    AwaitScope scope;
    // A reply checked with this scope counts only while the sheet exists, the session is the same,
    // and the same dependent sheet (or none) is open.
    scope.alive(this).session(&m_model).same([this] { return m_dependent.data(); });
    return scope;
}

void FilesSheet::rebuild()
{
    // Only the title whose property matches the current tab is checked.
    for (QWidget* button : std::as_const(m_tabButtons)) {
        auto* title = static_cast<QAbstractButton*>(button);
        title->setChecked(button->property("filesTab").toString() == FilesText::rawValue(m_tab));
    }
    // The banner appears when the limits call for it; Stop All appears only on the bots tab.
    m_banner->setVisible(bannerShown());
    m_count->setText(countText());
    m_stopAll->setVisible(m_tab == FilesTab::bots);
    m_outcomeLabel->setVisible(m_outcome.has_value());
    if (m_outcome) {
        m_outcomeLabel->setText(m_outcome->text);
        // The colour is set from the failure flag of this outcome, so a notice is tertiary and a
        // failure uses the sell colour.
        m_outcomeLabel->setRole(
            [failure = m_outcome->failure](const Palette& p) { return failure ? p.sell() : p.textTertiary(); });
    }
    // A focused field is left alone, so text from the store does not overwrite what the trader is
    // typing.
    if (auto* field = searchField(FilesTab::indicators); field && !field->isFocused())
        field->setText(m_vesk.query());
    if (auto* field = searchField(FilesTab::bots); field && !field->isFocused())
        field->setText(m_bots.search());
    // The library's error shows under the indicators drop zone and is empty when there is none.
    m_libraryError->setVisible(m_vesk.error().has_value());
    m_libraryError->setText(m_vesk.error().value_or(QString()));
    refreshContent();
}

FilesSheet::ListState FilesSheet::listState() const
{
    // Holds what the list would show, for comparison with m_listShown; only the current tab's
    // values are filled.
    ListState state;
    state.tab = m_tab;
    if (m_tab == FilesTab::indicators) {
        state.files = m_vesk.bundles();
        // onChart follows the order of files, one flag per bundle.
        for (const BotBundle& bundle : state.files)
            state.onChart.push_back(m_vesk.entries().value(bundle.id).on);
        state.search = m_vesk.query();
    } else {
        state.files = FilesText::botFiles(m_bots.bundles());
        state.instances = m_bots.instances();
        for (const BotInstance& instance : state.instances)
            state.shown.push_back(FilesText::BotShown::of(m_bots, instance.id));
        state.selected = m_bots.selectedInstance();
        state.search = m_bots.search();
    }
    return state;
}

void FilesSheet::clearList()
{
    // takeAt(0) removes items one at a time until the layout is empty.
    auto* list = static_cast<QVBoxLayout*>(m_list->layout());
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once so the old rows leave the screen. Deleted later, since the click that
            // led here may still be running in one of them.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The detail and the snapshot are reset, so the next fill always builds afresh.
    m_detailView = nullptr;
    m_detailId.clear();
    m_listShown.reset();
}

void FilesSheet::refreshContent()
{
    // A list built again must not drop the keyboard that was in it.
    QWidget* focus = QApplication::focusWidget();
    // Only focus inside the list is restored. The walk goes up from the focused widget until it
    // finds a row id or reaches the list, so focus on a row's Stop button yields that row's id.
    if (focus && m_list->isAncestorOf(focus)) {
        QString rowId;
        for (QWidget* w = focus; w != m_list && rowId.isEmpty(); w = w->parentWidget())
            rowId = w->property(kInstanceRowId).toString();
        fillContent();
        handKeysBack(rowId);
        return;
    }
    fillContent();
}

void FilesSheet::handKeysBack(const QString& rowId)
{
    // Queued: the new content's widgets show only once the layout has run.
    QMetaObject::invokeMethod(this, [this, rowId] {
        QWidget* focus = QApplication::focusWidget();
        if (focus && m_list->isAncestorOf(focus) && focus->isVisible())
            return;
        QWidget* first = nullptr;
        // Walks the focus chain after the list and keeps visible, enabled Tab stops inside it. The
        // item carrying the row id wins at once; otherwise the first such stop is used, and with
        // none the sheet itself takes focus.
        for (QWidget* w = m_list->nextInFocusChain(); w && w != m_list; w = w->nextInFocusChain()) {
            if (!m_list->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            // The row widget also carries the id, but it is not a Tab stop and is skipped above,
            // so the match is the row's InstanceItem.
            if (!rowId.isEmpty() && w->property(kInstanceRowId).toString() == rowId) {
                first = w;
                break;
            }
            first = first ? first : w;
        }
        (first ? first : static_cast<QWidget*>(this))->setFocus(Qt::TabFocusReason);
    }, Qt::QueuedConnection);
}

void FilesSheet::fillContent()
{
    const std::optional<QString>& selected = m_bots.selectedInstance();
    // The detail shows only when an instance is selected and the loaded detail is for that same
    // instance. While it loads, the list stays.
    const bool showsDetail = selected && m_bots.detail() && m_bots.detail()->id == *selected;
    m_indicatorsHead->setVisible(!showsDetail && m_tab == FilesTab::indicators);
    m_botsHead->setVisible(!showsDetail && m_tab == FilesTab::bots);

    auto* list = static_cast<QVBoxLayout*>(m_list->layout());
    if (showsDetail) {
        // The view follows the store's reloads of its instance by itself, and
        // keeps its tab, filter, typed inputs and a save in flight.
        if (m_detailView && m_detailId == *selected)
            return;
        // A detail for another instance, or a list, is cleared before the new view is added.
        clearList();
        const QString id = *selected;
        // The webhook callback captures the id, not the record, so showWebhook finds the record
        // current at the time of the click.
        m_detailView = new InstanceDetail(m_model, m_bots, *m_bots.detail(), [this, id] { showWebhook(id); });
        m_detailId = id;
        list->addWidget(m_detailView);
        // The view makes controls as its instance changes: the footer stays after them.
        connect(m_detailView, &InstanceDetail::tabStopsChanged, this, [this] { placeAfter(m_content, {m_footer}); });
        placeAfter(m_content, {m_footer});
        return;
    }
    // A search still waiting for its newest reply keeps the rows it has.
    const bool waiting = (m_tab == FilesTab::indicators ? m_indicatorSearch : m_botSearch).again;
    if (waiting && !m_detailView)
        return;
    ListState state = listState();
    // An unchanged snapshot keeps the existing widgets, and with them focus and hover state.
    if (!m_detailView && m_listShown == state)
        return;
    clearList();
    if (m_tab == FilesTab::indicators)
        fillIndicators(list);
    else
        fillBots(list);
    // Saved after filling, so the next rebuild with the same values is skipped.
    m_listShown = std::move(state);
    placeAfter(m_content, {m_footer});
}

void FilesSheet::fillIndicators(QVBoxLayout* list)
{
    const std::vector<BotBundle>& bundles = m_vesk.bundles();
    // The empty text is given the query, so it can tell an empty library from a search that found
    // nothing.
    if (bundles.empty()) {
        list->addWidget(emptyText(FilesText::indicatorsEmpty(m_vesk.query())));
        return;
    }
    for (const BotBundle& bundle : bundles) {
        const bool on = m_vesk.entries().value(bundle.id).on;
        const QString id = bundle.id;
        auto* chart =
            new VLButton(on ? QStringLiteral("Remove from Chart") : QStringLiteral("Add to Chart"), std::nullopt,
                         on ? VLTone::quiet : VLTone::primary, false, true, [this, id, on] { m_vesk.setOn(id, !on); });
        auto* remove = new VLButton(QStringLiteral("Delete"), std::nullopt, VLTone::danger, false, true,
                                    [this, bundle] { askToRemove(bundle); });
        list->addWidget(fileRow(bundle, {chart, remove}));
    }
}

void FilesSheet::fillBots(QVBoxLayout* list)
{
    list->addWidget(section(QStringLiteral("Configured")));
    const std::vector<BotInstance>& instances = m_bots.instances();
    // The empty text comes under the Configured heading; the rows container is then discarded
    // below.
    if (instances.empty())
        list->addWidget(emptyText(FilesText::instancesEmpty(m_bots.search())));
    auto* rows = new QWidget;
    auto* rowStack = new QVBoxLayout(rows);
    rowStack->setContentsMargins(0, 0, 0, 0);
    rowStack->setSpacing(0);
    QPointer<BotsStore> bots(&m_bots);
    // The rows act only in the session they were listed in: a menu still
    // open when it ended (and closing) sends nothing.
    const auto inSession = [bots, session = m_bots.sessionScope()](auto act) {
        return [bots, session, act] {
            if (bots && session.current())
                act(*bots);
        };
    };
    // Each menu closes when the store's session ends.
    const auto tieMenu = [bots](QMenu* menu) {
        if (bots)
            connect(bots, &BotsStore::sessionEnded, menu, &QMenu::close);
    };
    QList<QWidget*> instanceRows;
    for (const BotInstance& instance : instances) {
        // An unset selection compares unequal to every id, so no row is selected.
        const bool selected = m_bots.selectedInstance() == instance.id;
        auto* row = new InstanceRow(
            instance, selected, FilesText::BotShown::of(m_bots, instance.id),
            inSession([id = instance.id](BotsStore& store) { store.select(id); }),
            inSession([instance](BotsStore& store) { store.start(instance); }),
            inSession([instance](BotsStore& store) { store.stop(instance); }),
            inSession([instance](BotsStore& store) { store.remove(instance); }), tieMenu);
        // Only the items are collected, so the arrow keys move among the rows' items, not their
        // buttons.
        instanceRows.append(row->item());
        rowStack->addWidget(row);
    }
    VLDesign::arrowsMoveAmong(instanceRows);
    if (!instances.empty())
        list->addWidget(rows);
    else
        delete rows;
    list->addWidget(section(QStringLiteral("Bot Files")));
    // The Bot Files section lists the bundles that FilesText::botFiles picks from the store's
    // bundles.
    const std::vector<BotBundle> files = FilesText::botFiles(m_bots.bundles());
    if (files.empty()) {
        list->addWidget(emptyText(FilesText::botFilesEmpty(m_bots.search())));
        return;
    }
    for (const BotBundle& bundle : files) {
        auto* configure =
            new VLButton(QStringLiteral("Configure"), std::nullopt, VLTone::primary, false, true, [this, bundle] {
                // Opening Configure replaces any open dependent sheet; the new sheet closes
                // through closeDependent.
                present(new ConfigureSheet(m_model, m_bots, bundle, [this] { closeDependent(); }));
            });
        auto* remove = new VLButton(QStringLiteral("Delete"), std::nullopt, VLTone::danger, false, true,
                                    [this, bundle] { askToRemove(bundle); });
        list->addWidget(fileRow(bundle, {configure, remove}));
    }
}

void FilesSheet::install(QUrl url)
{
    AwaitScope session;
    // Installing goes on even if the sheet closes; only the list fetch afterwards is bound to this
    // session.
    session.session(&m_model);
    installThenList(&m_bots, &m_vesk, std::move(session), std::move(url));
}

void FilesSheet::dropUrls(const QList<QUrl>& urls)
{
    // Only the first item counts, as the chooser takes one file.
    if (urls.isEmpty() || !isBundleFile(urls.first()))
        return;
    install(urls.first());
}

void FilesSheet::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted here; the type is checked on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FilesSheet::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // The drop is accepted even when dropUrls then ignores the file.
    event->acceptProposedAction();
    dropUrls(urls);
}

void FilesSheet::chooseFile()
{
    auto* dialog = new QFileDialog(window(), QStringLiteral("Add a File"));
    // open makes the dialog window-modal without blocking, and WA_DeleteOnClose frees it once it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Both upper- and lower-case patterns are listed, as isBundleFile accepts either.
    dialog->setNameFilter(QStringLiteral("Compiled bundles (*.vli *.vlb *.VLI *.VLB)"));
    // Which of the selection signals a dialog sends depends on the platform's
    // dialog (Qt's own sends no urlsSelected); the selection on acceptance is
    // there in every one.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QList<QUrl> urls = dialog->selectedUrls();
        // A chosen file goes through install without the suffix check that drops use; the name
        // filter narrows the choice instead.
        if (!urls.isEmpty())
            install(urls.first());
    });
    dialog->open();
}

void FilesSheet::askToRemove(const BotBundle& bundle)
{
    // A plan that comes back after the trader opened another sheet, or in
    // another session, opens nothing.
    QPointer<FilesSheet> self(this);
    // fetchPlan calls this only while requestScope's scope is current, and that scope was built
    // with alive(this). A plan that could not be fetched arrives empty and opens nothing.
    fetchPlan(requestScope(), &m_bots, bundle.id, [self](std::optional<BotRemoval> plan) {
        if (!plan)
            return;
        // Copied, so the confirm callback owns the plan it was shown.
        const BotRemoval held = *plan;
        self->present(new RemovalSheet(
            held,
            [self] {
                if (self)
                    self->closeDependent();
            },
            [self, held] {
                if (self)
                    self->confirmRemoval(held);
            }));
    });
}

void FilesSheet::confirmRemoval(const BotRemoval& plan)
{
    AwaitScope session;
    session.session(&m_model);
    // Removal goes on even if the sheet closes; only the list fetch afterwards is bound to this
    // session.
    removeBundle(&m_bots, &m_vesk, std::move(session), plan.bundle);
}

void FilesSheet::confirmStopAll()
{
    QPointer<FilesSheet> self(this);
    QPointer<BotsStore> bots(&m_bots);
    // Opens the confirmation in place of any other dependent sheet.
    present(new VLConfirmSheet(
        QStringLiteral("Stop every bot on this account?"),
        QStringLiteral("Your bots stop within a tick. Open positions are LEFT "
                       "OPEN - stopping a bot never closes a "
                       "trade."),
        {}, QStringLiteral("Stop all bots"), true,
        [self] {
            if (self)
                self->closeDependent();
        },
        // Confirmed for the session it was asked in only.
        [self, bots, session = m_bots.sessionScope()] {
            // The confirmation closes first. All bots are stopped only if the store still exists
            // and the session in which the question was asked is still current.
            if (self)
                self->closeDependent();
            if (bots && session.current())
                bots->stopAll();
        }));
}

void FilesSheet::showWebhook(QString id)
{
    // The instance is looked up by id at the time of the click. If it is no longer listed, nothing
    // is fetched.
    auto found = std::find_if(m_bots.instances().begin(), m_bots.instances().end(),
                              [&](const BotInstance& i) { return i.id == id; });
    if (found == m_bots.instances().end())
        return;
    // The address is shown only over the instance it belongs to, and never
    // closes a sheet the trader opened while it was on its way.
    AwaitScope scope = requestScope();
    // Adds the selected instance to the scope's checks, so an address arriving after another
    // instance was selected is not shown.
    scope.same([this] { return m_bots.selectedInstance(); });
    QPointer<FilesSheet> self(this);
    QPointer<BotsStore> bots(&m_bots);
    run([self, bots, scope, instance = *found]() -> QCoro::Task<void> {
        if (!bots)
            co_return;
        const std::optional<QString> url = co_await bots->webhook(instance);
        // A failed fetch or a changed scope shows nothing. A current scope includes the
        // alive(this) check, so self is set below.
        if (!url || !scope.current())
            co_return;
        self->present(new WebhookSheet(*url, [self] {
            if (self)
                self->closeDependent();
        }));
    });
}

void FilesSheet::present(QWidget* card)
{
    // Only one dependent sheet is open at a time; opening one closes the last.
    closeDependent();
    m_dependent = card;
    // The card is presented over the whole window when there is one, or over this sheet when there
    // is not.
    QWidget* host = window() ? window() : this;
    VLScrim::present(host, card);
}

void FilesSheet::closeDependent()
{
    if (QWidget* card = m_dependent.data()) {
        // Cleared before the dismissal, so a call made while the card is going finds nothing to
        // close. A card with a scrim is dismissed through it; one without is deleted on the next
        // turn.
        m_dependent = nullptr;
        if (VLScrim::of(card))
            VLScrim::dismiss(card);
        else
            card->deleteLater();
    }
}

} // namespace velmo
