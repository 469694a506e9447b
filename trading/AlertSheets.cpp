/*
 * Builds two alert sheets on a modal frame: one that creates or edits a single price alert, and
 * one that lists a symbol's waiting alerts with a trash on each. The price sheet's delegating
 * constructors first work out its starting values, then build its widgets, then store both. Field
 * and direction edits update its state, refreshState redraws from that state, and save hands the
 * request to a coroutine that reports back only while the sheet lives and gives no outcome into an
 * ended session. The list sheet's rows view paints its tiles itself and raises deleteClicked from
 * a mouse release or a focus key. The sheet then deletes one alert at a time, refreshes the model
 * and closes itself once no waiting alert is left.
 */
#include "trading/AlertSheets.h"

#include "core/APIError.h"
#include "core/AwaitScope.h"
#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLIcon.h"
#include "design/WebSegmented.h"
#include "trading/AlertRules.h"
#include "trading/detail/RoleLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace velmo {

using namespace VLDesign;
using detail::RoleLabel;

namespace {

// Lays the items out in one row with no margins. With stretchAfterFirst the first item sits left
// and the rest are pushed right, as with the header's name and bid; otherwise a leading stretch
// pushes every item right.
QWidget* hbox(const QList<QWidget*>& items, int spacing, bool stretchAfterFirst)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (int i = 0; i < items.size(); ++i) {
        if (i == 1 && stretchAfterFirst)
            layout->addStretch(1);
        layout->addWidget(items[i], 0, Qt::AlignVCenter);
    }
    if (!stretchAfterFirst) {
        layout->insertStretch(0, 1);
    }
    return row;
}

std::int64_t digitsFor(const TerminalModel& model, const QString& symbol)
{
    // This is the same 5-digit fallback as alertSheetStart, so the header, the rows and the trash
    // key names all format prices alike.
    const std::optional<SymbolSpec> spec = model.spec(symbol);
    return spec ? spec->digits : 5;
}

} // namespace

// --- price alert sheet ---

namespace {

std::optional<Quote> quoteOf(const TerminalModel& model, const QString& symbol)
{
    // Returns a copy of the symbol's current quote, or nothing when the model has none; with
    // nothing, alertSheetStart uses the preset direction.
    const auto found = model.quotes().constFind(symbol);
    return found == model.quotes().constEnd() ? std::nullopt : std::optional<Quote>(*found);
}

} // namespace

// alertSheetStart runs once here, so the widgets built next and the state stored after them start
// from the same values.
PriceAlertSheet::PriceAlertSheet(TerminalModel& model, const QString& symbol, double initialPrice,
                                 std::optional<Alert> replacing, std::function<void()> dismiss, QWidget* parent)
    : PriceAlertSheet(model, symbol, replacing, std::move(dismiss),
                      alertSheetStart(model.spec(symbol), quoteOf(model, symbol), initialPrice, replacing), parent)
{
}

// makeParts receives this before the sheet is built; its button callbacks dereference the pointer
// only when clicked.
PriceAlertSheet::PriceAlertSheet(TerminalModel& model, const QString& symbol, std::optional<Alert> replacing,
                                 std::function<void()> dismiss, const AlertSheetStart& start, QWidget* parent)
    : PriceAlertSheet(model, symbol, replacing, std::move(dismiss), start,
                      makeParts(this, symbol, start.op, start.priceText, replacing.has_value()), parent)
{
}

// The modal's close callback reads m_dismiss only when called, which is after the members below
// are set.
PriceAlertSheet::PriceAlertSheet(TerminalModel& model, const QString& symbol, std::optional<Alert> replacing,
                                 std::function<void()> dismiss, const AlertSheetStart& start, Parts parts,
                                 QWidget* parent)
    : VLModal(alertSheetTitle(replacing.has_value()), sheetWidth, [this] { if (m_dismiss) m_dismiss(); },
              parts.content, parts.footer, parent),
      m_model(model), m_symbol(symbol), m_replacing(std::move(replacing)), m_dismiss(std::move(dismiss)),
      m_priceText(start.priceText), m_op(start.op), m_digits(start.digits), m_bid(parts.bid),
      m_direction(parts.direction), m_field(parts.field), m_problemLabel(parts.problem), m_cancel(parts.cancel),
      m_save(parts.save), m_saving(parts.saving)
{
    connect(m_direction, &WebSegmented::selectionEdited, this, [this](const QVariant& v) { setOp(v.toString()); });
    connect(m_field, &VLField::textEdited, this, &PriceAlertSheet::setPriceText);
    // Quote and symbol changes redraw the header bid along with the digits it is shown with.
    connect(&model, &TerminalModel::quotesWritten, this, &PriceAlertSheet::refreshState);
    connect(&model, &TerminalModel::symbolsChanged, this, &PriceAlertSheet::refreshState);
    refreshState();
}

PriceAlertSheet::Parts PriceAlertSheet::makeParts(PriceAlertSheet* sheet, const QString& symbol, const QString& op,
                                                  const QString& priceText, bool replacing)
{
    // The direction control starts on the start op and the field on the start text; the widgets go
    // back in Parts for the modal to place.
    Parts parts{};
    auto* name = new RoleLabel(symbol, Font::system(16, QFont::ExtraBold), [](const Palette& p) { return p.text(); });
    parts.bid = new RoleLabel({}, Font::monospacedDigit(Font::system(13, QFont::DemiBold)),
                              [](const Palette& p) { return p.textSecondary(); });
    QWidget* header = hbox({name, parts.bid}, 8, true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    parts.direction = new WebSegmented(
        {{kAbove, QStringLiteral("Rises Above")}, {kBelow, QStringLiteral("Falls Below")}}, op);
    parts.direction->setAccessibleName(QStringLiteral("Direction"));
    parts.field =
        new VLField(QStringLiteral("Alert Price"), QStringLiteral("0.0"), priceText, false, true, false, std::nullopt);
    parts.field->setSizePolicy(QSizePolicy::Expanding, parts.field->sizePolicy().verticalPolicy());
    parts.problem = new RoleLabel({}, Font::system(11), [](const Palette& p) { return p.sell(); }, true);
    // The problem line and the busy button start hidden; refreshState shows each when it is
    // needed.
    parts.problem->hide();
    auto* note = new RoleLabel(alertSheetNote(symbol), Font::system(11),
                               [](const Palette& p) { return p.textQuiet(); }, true);
    parts.content = {header, parts.direction, parts.field, parts.problem, note};
    parts.cancel = new VLButton(QStringLiteral("Cancel"), std::nullopt, VLTone::quiet, false, true, [sheet] {
        if (sheet->m_dismiss)
            sheet->m_dismiss();
    });
    parts.save = new VLButton(alertSheetButton(replacing, false), std::nullopt, VLTone::primary, false, true,
                              [sheet] { sheet->save(); });
    // This is a twin of save with the busy label and no action, which refreshState shows in save's
    // place while a save runs.
    parts.saving = new VLButton(alertSheetButton(replacing, true), std::nullopt, VLTone::primary, false, false, {});
    parts.saving->hide();
    parts.footer = {parts.cancel, parts.save, parts.saving};
    return parts;
}

QString PriceAlertSheet::headerPrice() const
{
    // The text is empty when the model has no quote for the symbol, and refreshState then hides
    // the bid label.
    const auto found = m_model.quotes().constFind(m_symbol);
    if (found == m_model.quotes().constEnd())
        return {};
    return Fmt::price(found->bid, digitsFor(m_model, m_symbol));
}

void PriceAlertSheet::setPriceText(const QString& text)
{
    // The field only ever holds number characters and one point.
    const QString cleaned = Fmt::decimalInput(text);
    // The cleaned text is written back even when nothing changed, so any characters the cleaning
    // drops vanish from the field at once; an unchanged text then skips the refresh.
    m_field->setText(cleaned);
    if (cleaned == m_priceText)
        return;
    m_priceText = cleaned;
    refreshState();
}

void PriceAlertSheet::setOp(const QString& op)
{
    // refreshState does not read the op, so no refresh is needed here.
    m_op = op;
    m_direction->setSelection(op);
}

void PriceAlertSheet::refreshState()
{
    const QString bid = headerPrice();
    m_bid->setText(bid);
    m_bid->setVisible(!bid.isEmpty());
    // A typed price that does not read is the line's problem until it does.
    std::optional<QString> problem = alertSheetTypedProblem(m_priceText);
    // Otherwise the last save's failure shows, until the next save clears it.
    if (!problem)
        problem = m_problem;
    m_problemLabel->setText(problem.value_or(QString()));
    m_problemLabel->setVisible(problem.has_value());
    // Save is offered only when no save is running and the text reads as a price above zero.
    m_save->setEnabled(!m_busy && alertSheetPrice(m_priceText).has_value());
    m_save->setVisible(!m_busy);
    m_saving->setVisible(m_busy);
}

void PriceAlertSheet::setBusy(bool busy)
{
    m_busy = busy;
    refreshState();
}

void PriceAlertSheet::save()
{
    const std::optional<double> price = alertSheetPrice(m_priceText);
    // A second press during a save does nothing, and the previous save's problem is cleared before
    // the new one starts.
    if (!price || m_busy)
        return;
    m_problem.reset();
    setBusy(true);
    // The task is started and not awaited; everything it uses is passed by value, so it can
    // outlive the sheet.
    run(this, &m_model, m_replacing, m_symbol, m_op, *price);
}

QCoro::Task<void> PriceAlertSheet::run(QPointer<PriceAlertSheet> self, TerminalModel* model,
                                       std::optional<Alert> replacing, QString symbol, QString op, double price)
{
    AwaitScope scope;
    scope.alive(self).session(model);
    std::exception_ptr failure;
    std::optional<TerminalModel::AlertReplacement> result;
    try {
        // replaceAlert gets the alert being replaced, if any, and its result tells whether the old
        // one was removed.
        result = co_await model->replaceAlert(std::move(replacing), std::move(symbol), std::move(op), price);
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet may have been closed meanwhile; the request ran all the same.
    if (!self)
        co_return;
    // An answer from an ended session: its alert is not this account's to edit.
    if (!scope.current()) {
        self->setBusy(false);
        co_return;
    }
    if (!failure && result->oldRemoved) {
        // The callback is copied first because calling it can end the sheet, which is why self is
        // checked again after it.
        const auto dismiss = self->m_dismiss;
        if (dismiss)
            dismiss();
        if (self)
            self->setBusy(false);
        co_return;
    }
    // Without a failure, result is set, since the await either returned or threw.
    if (failure) {
        self->m_problem = localizedDescription(failure);
    } else {
        // The new alert exists: a second save edits it rather than adding another.
        self->m_replacing = result->alert;
        self->m_problem = oldAlertNotRemovedText();
    }
    // Both a failure and a half-done replacement leave the sheet open, showing its message, with
    // save offered again.
    self->setBusy(false);
}

// --- alerts list sheet ---

namespace {

// The keyboard's side of a row's painted trash: a Tab stop over it with the
// ring, named for its row, that Space or Return presses. It paints only the
// ring, and clicks pass through to the rows, which press the trash themselves.
class TrashKey : public QAbstractButton {
public:
    TrashKey(const QString& name, QWidget* parent) : QAbstractButton(parent)
    {
        keyboardButton(this, name, 8);
        // Mouse events fall through to AlertRowsView, whose press and release handle the trash.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Only the focus ring is drawn here; the view paints the trash glyph beneath it.
        FocusRing::paint(painter, this);
    }
};

} // namespace

AlertRowsView::AlertRowsView(TerminalModel& model, const QString& symbol, QWidget* parent)
    : QWidget(parent), m_model(model), m_symbol(symbol), m_spin(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Eight steps of 80 ms turn the spinner once every 640 ms.
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % 8;
        update();
    });
    reload();
}

void AlertRowsView::reload()
{
    m_alerts = waitingAlerts(m_model.alerts(), m_symbol);
    const int tiles = int(m_alerts.size());
    const QFontMetricsF empty(Font::system(12));
    // With no rows, the height fits one 12-point line plus 20. With n rows it is n row heights
    // plus n - 1 gaps, so three rows take 3 rowHeight + 2 spacing.
    setFixedHeight(tiles == 0 ? int(std::ceil(empty.height())) + 20 : tiles * rowHeight + (tiles - 1) * spacing);
    rebuildTrashKeys();
    updateGeometry();
    update();
}

void AlertRowsView::rebuildTrashKeys()
{
    const QList<QAbstractButton*> old = m_trashKeys;
    // The focused key's index is noted before the old keys go; it is -1 when focus is elsewhere.
    const qsizetype focused = old.indexOf(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    m_trashKeys.clear();
    const std::int64_t digits = digitsFor(m_model, m_symbol);
    for (const Alert& alert : m_alerts) {
        auto* key = new TrashKey(QStringLiteral("Delete ") + alertListText(alert) + QLatin1Char(' ')
                                     + Fmt::price(alert.price, digits),
                                 this);
        const std::int64_t id = alert.id;
        // The alert is found by id when the key is pressed rather than captured, so the signal
        // carries the row as it is at that moment.
        connect(key, &QAbstractButton::clicked, this, [this, id] {
            for (const Alert& a : m_alerts) {
                if (a.id == id) {
                    const Alert copy = a; // the delete reloads the rows
                    Q_EMIT deleteClicked(copy);
                    return;
                }
            }
        });
        key->show();
        m_trashKeys.append(key);
    }
    placeTrashKeys();
    // The keys stay on the list: on the trash now in the row they were on, or the last.
    if (focused >= 0 && !m_trashKeys.isEmpty())
        m_trashKeys[std::min(focused, m_trashKeys.size() - 1)]->setFocus(Qt::OtherFocusReason);
    // The old keys are deleted only after focus has moved to a new one. If focus is on the third
    // of three keys and that alert is gone, it lands on min(2, 1) = 1, the new last key.
    qDeleteAll(old);
}

void AlertRowsView::placeTrashKeys()
{
    for (qsizetype i = 0; i < m_trashKeys.size(); ++i)
        m_trashKeys[i]->setGeometry(trashRect(int(i)));
}

void AlertRowsView::resizeEvent(QResizeEvent*)
{
    // The keys follow the painted trash, which sits a fixed distance from the right edge.
    placeTrashKeys();
}

void AlertRowsView::setDeleting(std::optional<std::int64_t> id)
{
    m_deleting = id;
    // The spinner timer runs only while an alert is being deleted.
    if (id)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

QSize AlertRowsView::sizeHint() const { return {AlertsListSheet::sheetWidth - 36, height()}; }

QRect AlertRowsView::trashRect(int index) const
{
    // One rect serves painting, hit testing and key placement: 28 wide, 12 in from the right edge,
    // with row i starting at i (rowHeight + spacing).
    const int top = index * (rowHeight + spacing);
    return QRect(width() - 12 - 28, top, 28, rowHeight);
}

void AlertRowsView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    if (m_alerts.empty()) {
        p.setFont(Font::system(12));
        p.setPen(palette.textSecondary());
        p.drawText(rect(), Qt::AlignCenter, alertListEmptyText(m_symbol));
        return;
    }
    const std::int64_t digits = digitsFor(m_model, m_symbol);
    const QFont textFont = Font::system(13, QFont::DemiBold);
    const QFont priceFont = Font::monospacedDigit(Font::system(13, QFont::Bold));
    for (size_t i = 0; i < m_alerts.size(); ++i) {
        const Alert& alert = m_alerts[i];
        // The half-pixel offsets keep the 1-pixel border sharp.
        const QRectF tile(0.5, qreal(i) * (rowHeight + spacing) + 0.5, width() - 1, rowHeight - 1);
        QPainterPath shape;
        shape.addRoundedRect(tile, 12, 12);
        p.fillPath(shape, palette.sheetTile());
        p.setPen(QPen(palette.sheetTileBorder(), 1));
        p.drawPath(shape);

        const QRectF content = tile.adjusted(12, 10, -12, -10);
        const QRectF bell(content.left(), content.center().y() - 7, 14, 14);
        VLIcon::paint(p, VLIcon::Name::alert, bell, 2, palette.accent());
        const QRectF trash = trashRect(int(i));
        const QString price = Fmt::price(alert.price, digits);
        const qreal priceW = QFontMetricsF(priceFont).horizontalAdvance(price);
        // The price ends 10 before the trash, and the text takes what is left after the bell. The
        // width is held at zero when a wide price leaves no room, and the text is elided to fit.
        const QRectF priceRect(trash.left() - 10 - priceW, content.top(), priceW, content.height());
        const QRectF textRect(bell.right() + 10, content.top(), std::max<qreal>(0, priceRect.left() - 10 - bell.right() - 10),
                              content.height());
        p.setFont(textFont);
        p.setPen(palette.text());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(textFont).elidedText(alertListText(alert), Qt::ElideRight, textRect.width()));
        p.setFont(priceFont);
        p.drawText(priceRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, price);

        if (m_deleting == alert.id) {
            // A small spinner: eight spokes, the newest darkest.
            const QPointF c = trash.center();
            for (int s = 0; s < 8; ++s) {
                QColor color = palette.textSecondary();
                // Spoke s gets an alpha of 0.15 + 0.85 ((s - step + 8) mod 8) / 7. At step 3,
                // spoke 2 is fully opaque and spoke 3 is faintest, so the dark spoke moves one
                // place each tick.
                color.setAlphaF(float(0.15 + 0.85 * ((s - m_spinStep + 8) % 8) / 7.0));
                p.save();
                p.translate(c);
                p.rotate(s * 45.0);
                p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
                p.restore();
            }
        } else {
            const QRectF glyph(trash.center().x() - 7, trash.center().y() - 7, 14, 14);
            VLIcon::paint(p, VLIcon::Name::trash, glyph, 2, palette.down());
        }
    }
}

std::optional<std::int64_t> AlertRowsView::trashAt(QPointF pos) const
{
    // The tiles follow the trashRect rows, so the index found is the alert's index in m_alerts.
    for (size_t i = 0; i < m_alerts.size(); ++i)
        if (trashRect(int(i)).contains(pos.toPoint()))
            return m_alerts[i].id;
    return std::nullopt;
}

void AlertRowsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only a left press on a trash is recorded; presses elsewhere leave m_pressed untouched.
    if (const auto id = trashAt(event->position()))
        m_pressed.press(*id);
}

void AlertRowsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Rows that moved under a held button delete nothing.
    const auto id = m_pressed.release(trashAt(event->position()));
    if (!id)
        return;
    // The row with that id is looked up now, so the signal carries its current values.
    for (const Alert& alert : m_alerts) {
        if (alert.id == *id) {
            const Alert copy = alert; // the delete reloads the rows
            Q_EMIT deleteClicked(copy);
            return;
        }
    }
}

AlertsListSheet::AlertsListSheet(TerminalModel& model, const QString& symbol, std::function<void()> onNew,
                                 std::function<void()> dismiss, QWidget* parent)
    : AlertsListSheet(model, symbol, std::move(dismiss), new AlertRowsView(model, symbol),
                      new VLButton(QStringLiteral("New Alert"), std::nullopt, VLTone::primary, true, true,
                                   [onNew = std::move(onNew)] {
                                       // The New Alert button holds onNew itself and does nothing
                                       // when onNew is empty.
                                       if (onNew)
                                           onNew();
                                   }),
                      new RoleLabel({}, Font::system(11), [](const Palette& p) { return p.sell(); }, true), parent)
{
}

AlertsListSheet::AlertsListSheet(TerminalModel& model, const QString& symbol, std::function<void()> dismiss,
                                 AlertRowsView* rows, VLButton* newButton, RoleLabel* problem, QWidget* parent)
    : VLModal(QStringLiteral("Price Alerts"), sheetWidth, [this] { if (m_dismiss) m_dismiss(); }, {rows, problem},
              {{newButton, FooterPlacement::fullWidth}}, parent),
      m_model(model), m_symbol(symbol), m_dismiss(std::move(dismiss)), m_rows(rows), m_new(newButton),
      m_problemLabel(problem)
{
    m_problemLabel->hide();
    m_rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A delete click goes to remove, and any change to the model's alerts rebuilds the rows.
    connect(m_rows, &AlertRowsView::deleteClicked, this, &AlertsListSheet::remove);
    connect(&model, &TerminalModel::alertsChanged, m_rows, &AlertRowsView::reload);
}

// Read from the model each time rather than from the rows' copy.
std::vector<Alert> AlertsListSheet::items() const { return waitingAlerts(m_model.alerts(), m_symbol); }

void AlertsListSheet::remove(const Alert& alert)
{
    // Only one delete runs at a time, so clicks on other trashes meanwhile are dropped.
    if (m_deleting)
        return;
    m_deleting = alert.id;
    m_rows->setDeleting(m_deleting);
    setProblem(std::nullopt);
    run(this, &m_model, alert.id);
}

QCoro::Task<void> AlertsListSheet::run(QPointer<AlertsListSheet> self, TerminalModel* model, std::int64_t id)
{
    AwaitScope scope;
    // Unlike the price sheet, only the session is tracked here: the delete and refresh go ahead
    // after the sheet closes, and self is checked only afterwards.
    scope.session(model);
    std::exception_ptr failure;
    try {
        co_await model->api().deleteAlert(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // No refresh, and no message, into a later session.
    const bool sameSession = scope.current();
    if (!failure && sameSession)
        co_await model->refresh();
    if (!self)
        co_return;
    // The row stays; the trader is told why, as the alerts tab tells it.
    if (failure && sameSession && !isCancellationError(failure))
        self->setProblem(localizedDescription(failure));
    // finished runs after success and failure alike, stopping the spinner and reloading the rows.
    self->finished();
}

void AlertsListSheet::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
    m_problemLabel->setText(m_problem.value_or(QString()));
    m_problemLabel->setVisible(m_problem.has_value());
}

void AlertsListSheet::finished()
{
    m_deleting.reset();
    m_rows->setDeleting(std::nullopt);
    m_rows->reload();
    // The sheet closes itself once the last waiting alert is gone, as after deleting the only one;
    // a failed delete leaves its row in place and keeps the sheet open.
    if (items().empty() && m_dismiss)
        m_dismiss();
}

} // namespace velmo
