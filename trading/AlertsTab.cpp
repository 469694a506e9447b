/*
 * The alerts tab's entry bar and its table of alerts, both read from the shared TerminalModel.
 * AlertsBar reads a direction and a typed price, checks the price against the active symbol's bid
 * through readBarPrice, posts the new alert from a coroutine, refreshes the model and then clears
 * the price. AlertsTable paints a header over a scrolled, painted list of the model's alerts. A
 * Delete press that is released over the same alert calls remove, which runs the delete request
 * and either refreshes the model or emits deleteFailed. Both coroutines hold a QPointer to their
 * widget and an AwaitScope tied to the model, so a result that arrives after the widget is gone or
 * the session has ended only updates what still exists.
 */
#include "trading/AlertsTab.h"

#include "core/APIError.h"
#include "core/AwaitScope.h"
#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/VLScroll.h"
#include "trading/AlertRules.h"
#include "trading/PanelKit.h"
#include "trading/PanelTableView.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <functional>
#include <variant>

namespace velmo {

using namespace VLDesign;

namespace {

// Leading columns align left; every other column aligns right, in both the header and the rows.
Qt::Alignment alignment(const Column& column)
{
    return column.alignment == ColumnAlign::leading ? Qt::AlignLeft : Qt::AlignRight;
}

// kSide is the bar's left margin before the symbol text; kGap is the space between the bar's
// pieces.
constexpr int kSide = 10;
constexpr int kGap = 8;

// Each font is built once on first use and then shared by every bar and row.
const QFont& symbolFont()
{
    static const QFont font = Font::system(11.5, QFont::Bold);
    return font;
}

const QFont& controlFont()
{
    static const QFont font = Font::system(11.5);
    return font;
}

const QFont& buttonFont()
{
    static const QFont font = Font::system(11, QFont::Bold);
    return font;
}

const QFont& messageFont()
{
    static const QFont font = Font::system(11);
    return font;
}

// "Add Alert": white bold text on an accent rounded rectangle, no system bezel.
class AccentButton : public QAbstractButton {
public:
    explicit AccentButton(const QString& title, QWidget* parent) : QAbstractButton(parent), m_title(title)
    {
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard where the trader was typing.
        keyboardButton(this, title, 4);
    }
    QSize sizeHint() const override
    {
        // The width is the title's text advance rounded up, plus 24 px of padding. For example, an
        // advance of 50.3 gives 51 + 24 = 75. The height is always the bar's controlHeight.
        return {int(std::ceil(QFontMetricsF(buttonFont()).horizontalAdvance(m_title))) + 24, AlertsBar::controlHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // While disabled (the bar sets this when busy) the button is drawn at 45% opacity. Opacity
        // is reset before the focus ring so the ring keeps full strength.
        if (!isEnabled())
            p.setOpacity(0.45);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(shape, Env::palette(this).accent());
        p.setFont(buttonFont());
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_title);
        p.setOpacity(1);
        FocusRing::paint(p, this, true);
    }

private:
    QString m_title;
};

} // namespace

// --- bar ---

AlertsBar::AlertsBar(TerminalModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setFixedHeight(barHeight);
    // The option values "above" and "below" are what setAbove compares and what the request sends;
    // the other strings are only labels.
    m_direction = new FieldSelect({{QStringLiteral("above"), QStringLiteral("Rises Above")},
                                   {QStringLiteral("below"), QStringLiteral("Drops Below")}},
                                  QStringLiteral("above"), {}, controlHeight, 4, 11.5, 8, std::nullopt, std::nullopt,
                                  this);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setFont(controlFont());
    m_field->setPlaceholderText(QStringLiteral("0.00000"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_add = new AccentButton(QStringLiteral("Add Alert"), this);
    // setAbove also writes the selection back to the control, so m_above and the menu stay in
    // step.
    connect(m_direction, &FieldSelect::selectionEdited, this,
            [this](const QString& value) { setAbove(value == QStringLiteral("above")); });
    connect(static_cast<QAbstractButton*>(m_add), &QAbstractButton::clicked, this, &AlertsBar::add);
    // The symbol's text width decides where the controls start, so a new active symbol needs a new
    // layout.
    connect(&model, &TerminalModel::activeSymbolChanged, this, [this] { layOut(); });
    applyLook();
}

QString AlertsBar::price() const { return m_field->text(); }

void AlertsBar::setPrice(const QString& text) { m_field->setText(text); }

void AlertsBar::setAbove(bool above)
{
    m_above = above;
    m_direction->setSelection(above ? QStringLiteral("above") : QStringLiteral("below"));
}

void AlertsBar::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
}

void AlertsBar::setMessage(const QString& message)
{
    // An unchanged message is skipped so it does not trigger a repaint.
    if (message == m_message)
        return;
    m_message = message;
    update();
}

void AlertsBar::add()
{
    // Only one post runs at a time; setBusy(true) below keeps later clicks out until run clears
    // it.
    if (m_busy)
        return;
    // The reference price is the active symbol's current bid when a quote exists, and nullopt
    // otherwise.
    std::optional<double> reference;
    if (const auto quote = m_model.quotes().constFind(m_model.activeSymbol()); quote != m_model.quotes().constEnd())
        reference = quote->bid;
    // readBarPrice returns one of three things: BarIgnore (do nothing), BarRefusal (show its
    // message), or the price as a double.
    const BarPrice read = readBarPrice(price(), m_model.activeSymbol(), reference);
    if (std::holds_alternative<BarIgnore>(read))
        return;
    if (const auto* refusal = std::get_if<BarRefusal>(&read)) {
        setMessage(refusal->message);
        return;
    }
    setMessage({});
    setBusy(true);
    // The symbol and direction are copied now, so changes made while the request runs do not
    // change what is sent. The returned task is not awaited.
    run(this, &m_model, m_model.activeSymbol(), m_above, std::get<double>(read));
}

QCoro::Task<void> AlertsBar::run(QPointer<AlertsBar> self, TerminalModel* model, QString symbol, bool above,
                                 double price)
{
    // The body is built before the first suspension, from the copies passed in, and never from the
    // widget.
    const nlohmann::json body{{"symbol", symbol.toStdString()}, {"op", above ? "above" : "below"}, {"price", price}};
    AwaitScope session;
    session.session(model);
    // The field stays editable meanwhile: only the price that was sent is cleared.
    AwaitScope sentPrice;
    // The lambda reads the field only while the bar exists, and returns an empty string once it is
    // gone.
    sentPrice.alive(self).same([self] { return self ? self->price() : QString(); });
    // The exception is stored and handled after the try, because C++ does not allow co_await
    // inside a catch handler; the refresh and message steps below need that.
    std::exception_ptr failure;
    try {
        co_await model->api().post<Alert>(QStringLiteral("/client/alerts"), body, true);
    } catch (...) {
        failure = std::current_exception();
    }
    // No refresh, and no message, into a later session.
    if (!session.current()) {
        // Even for a stale session the Add button is re-enabled, so the bar does not stay stuck
        // busy.
        if (self)
            self->setBusy(false);
        co_return;
    }
    // The refresh is awaited before busy is cleared, so Add stays disabled until the list has
    // reloaded.
    if (!failure)
        co_await model->refresh();
    // The tab may have been left meanwhile.
    if (!self)
        co_return;
    self->setBusy(false);
    if (failure) {
        // Any failure, including one from a cancelled request, is shown as the bar's red message
        // until the next add.
        self->setMessage(localizedDescription(failure));
        co_return;
    }
    // The field is cleared only if it still holds the text that was sent; a newer edit is kept.
    if (sentPrice.current())
        self->setPrice({});
}

bool AlertsBar::event(QEvent* event)
{
    // The look is also applied on Polish, so the field takes the environment's colours before it
    // is first shown.
    if (Environment::isChange(event) || event->type() == QEvent::Polish)
        applyLook();
    return QWidget::event(event);
}

void AlertsBar::applyLook()
{
    const Palette palette = Env::palette(this);
    QPalette pal = m_field->palette();
    // The field's background is transparent so the rounded box that paintEvent draws shows through
    // it.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, palette.text());
    pal.setColor(QPalette::PlaceholderText, palette.muted());
    m_field->setPalette(pal);
    // In still pictures the field shows its placeholder, drawn.
    m_field->setVisible(!Env::snapshotMode(this));
    layOut();
}

void AlertsBar::resizeEvent(QResizeEvent*) { layOut(); }

void AlertsBar::layOut()
{
    const qreal symbolW = QFontMetricsF(symbolFont()).horizontalAdvance(m_model.activeSymbol());
    // x starts after the symbol text, and the gap is added only when a symbol exists. For example,
    // kSide 10 plus a symbol width of 48.2 (rounded up to 49) plus a gap of 8 puts the menu at x =
    // 67.
    int x = kSide + int(std::ceil(symbolW)) + (m_model.activeSymbol().isEmpty() ? 0 : kGap);
    // The controls are centred in the bar's height minus the 1 px bottom rule.
    const int top = (barHeight - 1 - controlHeight) / 2;
    m_direction->setGeometry(x, top, menuWidth, controlHeight);
    x += menuWidth + kGap;
    // The edit sits 8 px inside each side of its fieldWidth slot; paintEvent draws the box over
    // the full slot starting at m_field->x() - 8.
    m_field->setGeometry(x + 8, top, fieldWidth - 16, controlHeight);
    x += fieldWidth + kGap;
    m_add->setGeometry(x, top, m_add->sizeHint().width(), controlHeight);
    update();
}

void AlertsBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    p.fillRect(rect(), palette.surfaceSunken());
    p.fillRect(QRectF(0, height() - 1, width(), 1), palette.gridline());
    p.setFont(symbolFont());
    p.setPen(palette.text());
    // The symbol text is clipped to the space left of the direction menu.
    p.drawText(QRectF(kSide, 0, m_direction->x() - kSide, height() - 1), Qt::AlignLeft | Qt::AlignVCenter,
               m_model.activeSymbol());
    // The price field's box.
    const QRectF box(m_field->x() - 8 + 0.5, m_field->y() + 0.5, fieldWidth - 1, controlHeight - 1);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    p.fillPath(shape, palette.surface());
    p.setPen(QPen(palette.borderSoft(), 1));
    p.drawPath(shape);
    if (Env::snapshotMode(this)) {
        p.setFont(controlFont());
        p.setPen(palette.muted());
        p.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0.00000"));
    }
    if (!m_message.isEmpty()) {
        // The message starts one gap to the right of Add and is elided to fit before the right
        // margin. The width is clamped to 0 when the bar is too narrow.
        const qreal left = m_add->geometry().right() + 1 + kGap;
        p.setFont(messageFont());
        p.setPen(palette.sell());
        const QRectF line(left, 0, std::max<qreal>(0, width() - kSide - left), height() - 1);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(messageFont()).elidedText(m_message, Qt::ElideRight, line.width()));
    }
}

// --- table ---

namespace {

const RowButtonSpec& deleteButton()
{
    // One spec is shared by every row's Delete button.
    static const RowButtonSpec button{QStringLiteral("Delete"), true, true};
    return button;
}

// The painted rows; the Delete button of each is a hit area of its own.
class AlertRows : public QWidget {
public:
    AlertRows(TerminalModel& model, std::function<void(const Alert&)> onDelete)
        : m_model(model), m_onDelete(std::move(onDelete))
    {
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void reload()
    {
        // The row indices may now refer to other alerts, so the hover is reset. The height is the
        // alert count times rowHeight, and VLScroll scrolls it.
        m_hover = -1;
        setFixedHeight(int(m_model.alerts().size()) * AlertsTable::rowHeight);
        update();
    }

    QRectF deleteRect(int index) const
    {
        // The Delete button is right-aligned in the fifth column, inset by cellPadding, and
        // vertically centred in the row above its 1 px gridline.
        const auto w = AlertsTable::widths(width());
        const qreal left = w[0] + w[1] + w[2] + w[3];
        const QSizeF size = rowButtonSize(deleteButton().title);
        const qreal right = left + w[4] - AlertsTable::cellPadding;
        const qreal top = index * AlertsTable::rowHeight + (AlertsTable::rowHeight - 1 - size.height()) / 2;
        return {QPointF(right - size.width(), top), size};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Palette palette = Env::palette(this);
        const auto& alerts = m_model.alerts();
        const auto w = AlertsTable::widths(width());
        const std::vector<Column> cols = alertsColumns();
        const QFont font = Font::monospacedDigit(Font::system(11.5));
        const QFontMetricsF metrics(font);
        // Only rows that meet the dirty rect are painted. last is clamped to count − 1, so an
        // empty list paints no rows.
        const int first = std::max(0, event->rect().top() / AlertsTable::rowHeight);
        const int last = std::min(int(alerts.size()) - 1, event->rect().bottom() / AlertsTable::rowHeight);
        for (int i = first; i <= last; ++i) {
            const Alert& alert = alerts[size_t(i)];
            const QRectF row(0, i * AlertsTable::rowHeight, width(), AlertsTable::rowHeight);
            if (i == m_hover)
                p.fillRect(row, palette.rowHover());
            p.fillRect(QRectF(0, row.bottom() - 1, width(), 1), palette.gridline());
            // The price uses the symbol spec's digits, or 5 when the spec is unknown; AlertsTable
            // repaints on symbolsChanged for this reason.
            const std::optional<SymbolSpec> spec = m_model.spec(alert.symbol);
            const QString texts[4] = {alert.symbol, alertCondition(alert.op), Fmt::price(alert.price, spec ? spec->digits : 5),
                                      alertStatus(alert)};
            qreal x = 0;
            p.setFont(font);
            // The first four columns hold text, with the status column in the tertiary colour. The
            // fifth column holds only the Delete button.
            for (int c = 0; c < 4; ++c) {
                const QRectF cell(x + AlertsTable::cellPadding, row.top(), std::max<qreal>(0, w[c] - 2 * AlertsTable::cellPadding),
                                  row.height() - 1);
                p.setPen(c == 3 ? palette.textTertiary() : palette.text());
                p.drawText(cell, alignment(cols[size_t(c)]) | Qt::AlignVCenter | Qt::TextSingleLine,
                           metrics.elidedText(texts[c], Qt::ElideRight, cell.width()));
                x += w[c];
            }
            paintRowButton(p, deleteRect(i), deleteButton(), m_hoverButton == i, palette);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Integer division truncates toward zero, so y between −rowHeight and 0 would give row 0;
        // the explicit y >= 0 check rules that out.
        const int row = int(event->position().y()) / AlertsTable::rowHeight;
        const int hover = event->position().y() >= 0 && row < int(m_model.alerts().size()) ? row : -1;
        // The button counts as hovered only while the pointer is inside that row's Delete rect.
        const int button = hover >= 0 && deleteRect(hover).contains(event->position()) ? hover : -1;
        if (hover != m_hover || button != m_hoverButton) {
            m_hover = hover;
            m_hoverButton = button;
            update();
        }
    }

    void leaveEvent(QEvent*) override
    {
        // Leaving the widget clears both the row hover and the button hover.
        m_hover = m_hoverButton = -1;
        update();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The press records the alert's id, not its row, so a list change during the press is
        // noticed at release.
        if (const auto id = deleteAt(event->position()))
            m_pressed.press(*id);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The row under a held button may have become another alert.
        const auto id = m_pressed.release(deleteAt(event->position()));
        if (!id)
            return;
        // The id is looked up again in the current list; if that alert has gone, the release does
        // nothing.
        for (const Alert& alert : m_model.alerts()) {
            if (alert.id == *id) {
                // The callback receives a copy rather than a reference into the model's list,
                // which a refresh can replace.
                const Alert copy = alert;
                m_onDelete(copy);
                return;
            }
        }
    }

private:
    // The alert whose Delete button is under `pos`, if any.
    std::optional<std::int64_t> deleteAt(QPointF pos) const
    {
        const auto& alerts = m_model.alerts();
        const int row = int(pos.y()) / AlertsTable::rowHeight;
        // This uses the same negative-y guard as mouseMoveEvent, and also requires the point to be
        // inside that row's Delete rect.
        if (pos.y() < 0 || row >= int(alerts.size()) || !deleteRect(row).contains(pos))
            return std::nullopt;
        return alerts[size_t(row)].id;
    }

    TerminalModel& m_model;
    std::function<void(const Alert&)> m_onDelete;
    VLDesign::PressedRecord<std::int64_t> m_pressed;
    int m_hover = -1;
    int m_hoverButton = -1;
};

} // namespace

// The header and the rows both call this, so their columns line up at any width.
std::vector<double> AlertsTable::widths(qreal width) { return columnWidths(alertsColumns(), width); }

AlertsTable::AlertsTable(TerminalModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    m_rows = new AlertRows(model, [this](const Alert& alert) { remove(alert); });
    m_scroll = new VLScroll(m_rows, this);
    connect(&model, &TerminalModel::alertsChanged, this, &AlertsTable::reload);
    // Rows repaint when symbols change, because the number of price digits comes from the symbol
    // specs.
    connect(&model, &TerminalModel::symbolsChanged, m_rows, qOverload<>(&QWidget::update));
    reload();
}

void AlertsTable::reload()
{
    static_cast<AlertRows*>(m_rows)->reload();
    // The scroll is hidden when there are no alerts, so the empty text that paintEvent draws shows
    // through.
    m_scroll->setVisible(!m_model.alerts().empty());
    update();
}

QRectF AlertsTable::deleteRect(int index) const { return static_cast<AlertRows*>(m_rows)->deleteRect(index); }

void AlertsTable::remove(const Alert& alert)
{
    // Each call starts its own request; deleteStarted is emitted before the request is sent.
    Q_EMIT deleteStarted();
    run(this, &m_model, alert.id);
}

QCoro::Task<void> AlertsTable::run(QPointer<AlertsTable> self, TerminalModel* model, std::int64_t id)
{
    AwaitScope scope;
    scope.session(model);
    std::exception_ptr failure;
    try {
        // As in AlertsBar::run, the exception is stored so the refresh can be awaited outside a
        // catch handler.
        co_await model->api().deleteAlert(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // The model outlives the table; an ended session's outcome is nobody's now.
    if (!scope.current())
        co_return;
    if (!failure) {
        // A successful delete removes the row only when this refresh reloads the model's alerts.
        co_await model->refresh();
        co_return;
    }
    // The row stays until a later refresh brings the platform's list.
    if (self && !isCancellationError(failure))
        Q_EMIT self->deleteFailed(localizedDescription(failure));
}

void AlertsTable::resizeEvent(QResizeEvent*)
{
    // The scroll fills everything below the header, and its height is clamped to 0 when the table
    // is shorter than the header.
    m_scroll->setGeometry(0, headHeight, width(), std::max(0, height() - headHeight));
}

void AlertsTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Palette palette = Env::palette(this);
    p.fillRect(rect(), palette.panel());
    p.fillRect(QRectF(0, 0, width(), headHeight), palette.surfaceSunken());
    p.fillRect(QRectF(0, headHeight - 1, width(), 1), palette.borderSoft());
    const auto w = widths(width());
    const std::vector<Column> cols = alertsColumns();
    const QFont head = Font::system(10.5, QFont::DemiBold);
    p.setFont(head);
    p.setPen(palette.muted());
    qreal x = 0;
    // The header titles use the same widths and padding as the row cells.
    for (size_t c = 0; c < w.size(); ++c) {
        const QRectF cell(x + cellPadding, 0, std::max<qreal>(0, w[c] - 2 * cellPadding), headHeight - 1);
        p.drawText(cell, alignment(cols[c]) | Qt::AlignVCenter | Qt::TextSingleLine, cols[c].title);
        x += w[c];
    }
    if (m_model.alerts().empty()) {
        p.setFont(Font::system(11.5));
        const QFontMetricsF metrics(p.font());
        // The empty text is one line tall and centred in a band inset 16 px below the header and
        // from each side.
        const QRectF row(16, headHeight + 16, std::max<qreal>(0, width() - 32), metrics.height());
        p.drawText(row, Qt::AlignCenter, emptyText());
    }
}

} // namespace velmo
