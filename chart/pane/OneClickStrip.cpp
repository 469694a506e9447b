/*
 * Builds the one-click strip from local painted widgets: a New Order pill, then a rounded cluster
 * of SELL, minus, the volume field, plus and BUY. The strip's own state is the symbol, the
 * VolumeState and busy. sync() works out everything visible from the model's quote and spec for
 * that symbol. It runs on quote and symbol signals, on a change of busy, and when the volume's
 * readability flips. A side click goes place(), then commitVolumeText(), then go(), where
 * ResendQuestion may hold it for a yes, then send(), a coroutine that posts the order.
 * showQuestion() keeps a confirm sheet matching ResendQuestion's current text.
 */
#include "chart/pane/OneClickStrip.h"

#include "core/AccountState.h"
#include "core/APIClient.h"
#include "core/TerminalModel.h"
#include "core/TradeOutcome.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeWatch.h"
#include "core/detail/ChangeTo.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLConfirmSheet.h"
#include "design/VLScrim.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace velmo::chart {

namespace {

// Shared by the pill and the cluster; side buttons push their fill past the inner edge by this
// much so only the outer end shows rounded.
constexpr qreal radius = 11;

// New Order: plus glyph and title, white on the accent pill.
class NewOrderButton : public QAbstractButton {
public:
    explicit NewOrderButton(QWidget* parent) : QAbstractButton(parent)
    {
        VLDesign::keyboardButton(this, text(), radius);
        setCursor(Qt::PointingHandCursor);
        // Left padding 14, icon 14, gap 6, title width, right padding 14: the same spans
        // paintEvent draws with.
        setFixedSize(int(std::ceil(14 + 14 + 6 + QFontMetricsF(titleFont()).horizontalAdvance(text()) + 14)),
                     OneClickStrip::height);
    }
    static QFont titleFont() { return VLDesign::Font::system(12, QFont::Bold); }
    QString text() const { return QStringLiteral("New Order"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(VLDesign::roundedRectPath(QRectF(rect()), radius), palette.accent());
        // The 14-px icon sits at x 14, centred vertically: with the height of 38 its top is at 12.
        VLDesign::VLWebIcon::paint(p, VLDesign::WebIcons::plus, QRectF(14, (height() - 14) / 2.0, 14, 14), 2.5,
                                   Qt::white);
        p.setFont(titleFont());
        p.setPen(Qt::white);
        // Text starts at 34 (14 padding + 14 icon + 6 gap) and leaves the 14 right padding free.
        p.drawText(QRectF(34, 0, width() - 34 - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        VLDesign::FocusRing::paint(p, this, true);
    }
};

// SELL or BUY: title over price, white on the side's tone.
class SideButton : public QAbstractButton {
public:
    SideButton(QString title, bool leftEdge, QWidget* parent)
        : QAbstractButton(parent),
          m_title(std::move(title)),
          m_titleWidth(QFontMetricsF(titleFont()).horizontalAdvance(m_title)),
          m_leftEdge(leftEdge)
    {
        VLDesign::keyboardButton(this, m_title, 0);
        setFixedHeight(OneClickStrip::height);
        setMinimumWidth(64);
    }
    void show(const QString& price, bool available)
    {
        if (price == m_price && available == m_available)
            return; // a quote for another instrument, or the same price again
        if (price != m_price) {
            // Measured only when the text changes; the title's width never does.
            m_price = price;
            // The wider of title and price plus 10 on each side, never under 64: title 30 and
            // price 50.3 give ceil(70.3) = 71.
            const qreal wide = std::max(m_titleWidth, m_priceMetrics.horizontalAdvance(m_price));
            setFixedWidth(std::max(64, int(std::ceil(wide + 20))));
        }
        m_available = available;
        // The price is also given to assistive tools, since the title alone does not carry it.
        setAccessibleDescription(m_price);
        update();
    }
    static QFont titleFont() { return VLDesign::Font::system(12, QFont::Bold); }
    static QFont priceFont() { return VLDesign::Font::monospacedDigit(VLDesign::Font::system(9)); }
    const QString& price() const { return m_price; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The cluster's rounded end on the outer side; square where it meets the stepper.
        const QRectF r(rect());
        // The fill rect reaches past the inner edge by the radius and is clipped back to the
        // button, so only the outer corners come out rounded: left for SELL, right for BUY.
        const QRectF rounded = m_leftEdge ? r.adjusted(0, 0, radius, 0) : r.adjusted(-radius, 0, 0, 0);
        p.setClipRect(r);
        p.fillPath(VLDesign::roundedRectPath(rounded, radius), m_leftEdge ? palette.sell() : palette.buy());
        // An unavailable side draws its text at half opacity; opacity is reset before the focus
        // ring so the ring stays at full strength.
        p.setOpacity(m_available ? 1.0 : 0.5);
        const QFontMetricsF titleMetrics(titleFont());
        const QFontMetricsF priceMetrics(priceFont());
        // Title and price are stacked and centred as one block.
        const qreal top = (height() - titleMetrics.height() - priceMetrics.height()) / 2;
        p.setPen(Qt::white);
        p.setFont(titleFont());
        p.drawText(QRectF(0, top, width(), titleMetrics.height()), Qt::AlignCenter, m_title);
        QColor faded(Qt::white);
        faded.setAlphaF(0.85);
        p.setPen(faded);
        p.setFont(priceFont());
        p.drawText(QRectF(0, top + titleMetrics.height(), width(), priceMetrics.height()), Qt::AlignCenter, m_price);
        p.setOpacity(1);
        VLDesign::FocusRing::paint(p, this, r, radius, true);
    }

private:
    QString m_title;
    qreal m_titleWidth;
    // Kept as a member so show() measures a new price without building metrics each time.
    QFontMetricsF m_priceMetrics{priceFont()};
    // Starts as priceText's no-quote text, so a first show("-", false) returns early and the
    // button keeps its minimum width.
    QString m_price = QStringLiteral("-");
    bool m_leftEdge;
    bool m_available = false;
};

// A step button of the volume stepper, with the stepper's rules on both edges.
class StepButton : public QAbstractButton {
public:
    StepButton(const VLDesign::WebGlyph& glyph, const QString& title, QWidget* parent)
        : QAbstractButton(parent), m_glyph(glyph)
    {
        VLDesign::keyboardButton(this, title, 0);
        // Holding the button repeats clicked, and each click steps the volume by 0.01.
        setAutoRepeat(true);
        setFixedSize(22, OneClickStrip::height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.fillRect(rect(), palette.surfaceRaised());
        p.setRenderHint(QPainter::Antialiasing);
        // The 12-px glyph at x 5 is centred in the 22-px width: (22 - 12) / 2 = 5.
        VLDesign::VLWebIcon::paint(p, m_glyph, QRectF(5, (height() - 12) / 2.0, 12, 12), 2.2, palette.textSecondary());
        // One-pixel rules on both edges part the stepper from the field and the side buttons.
        p.fillRect(QRectF(0, 0, 1, height()), palette.borderSoft());
        p.fillRect(QRectF(width() - 1, 0, 1, height()), palette.borderSoft());
        VLDesign::FocusRing::paint(p, this);
    }

private:
    VLDesign::WebGlyph m_glyph;
};

// The cluster's 1-pt outline, laid over its children.
class ClusterOutline : public QWidget {
public:
    explicit ClusterOutline(QWidget* parent) : QWidget(parent)
    {
        // Lets clicks pass through the outline to the cells beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1-px stroke falls on whole pixels; the radius shrinks by
        // the same half pixel to stay concentric.
        p.strokePath(VLDesign::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5),
                     QPen(VLDesign::Env::palette(this).borderSoft(), 1));
    }
};

class Cluster : public QWidget {
public:
    explicit Cluster(QWidget* parent) : QWidget(parent), m_outline(new ClusterOutline(this)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(VLDesign::roundedRectPath(QRectF(rect()), radius), VLDesign::Env::palette(this).surface());
    }
    void resizeEvent(QResizeEvent*) override
    {
        // The outline is created before the cells, and later siblings stack above earlier ones, so
        // it is raised after every resize to stay on top.
        m_outline->setGeometry(rect());
        m_outline->raise();
    }

private:
    ClusterOutline* m_outline;
};

void styleField(QLineEdit* field, bool unreadable)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(field);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, palette.surface());
    // Unreadable text takes the palette's falling colour; Base is set each time so a change of
    // palette reaches the field too.
    colours.setColor(QPalette::Text, unreadable ? palette.down() : palette.text());
    field->setPalette(colours);
}

// The volume entry: its field and text take the palette in force whenever it
// changes, as every other field does. Text that does not read is shown in the
// falling colour, with the reason as its tooltip.
class VolumeField : public QLineEdit {
public:
    explicit VolumeField(QWidget* parent) : QLineEdit(parent) { styleField(this, false); }

    void showProblem(const std::optional<QString>& problem)
    {
        const QString text = problem.value_or(QString());
        // The tooltip doubles as the stored problem: the same problem skips restyling, and event()
        // reads it back to restyle after an environment change.
        if (text == toolTip())
            return;
        setToolTip(text);
        setAccessibleDescription(text);
        styleField(this, problem.has_value());
    }

protected:
    bool event(QEvent* event) override
    {
        // Restyles with the current problem, so the colours follow the new palette.
        if (VLDesign::Environment::isChange(event))
            styleField(this, !toolTip().isEmpty());
        return QLineEdit::event(event);
    }
};

} // namespace

OneClickStrip::OneClickStrip(TerminalModel& model, std::function<void()> onNewOrder,
                             std::function<void(const QString&)> onFailure, QWidget* parent)
    : QWidget(parent), m_model(model), m_onNewOrder(std::move(onNewOrder)), m_onFailure(std::move(onFailure)),
      m_resend(model)
{
    m_newOrder = new NewOrderButton(this);
    auto* cluster = new Cluster(this);
    m_sell = new SideButton(QStringLiteral("SELL"), true, cluster);
    m_minus = new StepButton(VLDesign::WebIcons::minus, QStringLiteral("\u2212"), cluster);
    m_field = new VolumeField(cluster);
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5, QFont::Bold)));
    m_field->setFixedSize(46, height);
    // The text comes from withVolume(startVolume), so the field opens in the same form Fmt::lots
    // gives every committed volume.
    m_field->setText(m_volume.text);
    m_field->setAccessibleName(QStringLiteral("Volume"));
    m_plus = new StepButton(VLDesign::WebIcons::plus, QStringLiteral("+"), cluster);
    m_buy = new SideButton(QStringLiteral("BUY"), false, cluster);

    auto* cells = new QHBoxLayout(cluster);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);
    // The cell order has to match the leftEdge flags given above, or the rounded ends would land
    // inside the cluster.
    for (QWidget* cell : {static_cast<QWidget*>(m_sell), static_cast<QWidget*>(m_minus),
                          static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_plus),
                          static_cast<QWidget*>(m_buy)})
        cells->addWidget(cell);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_newOrder);
    row->addWidget(cluster);
    setFixedHeight(height);

    connect(m_newOrder, &QAbstractButton::clicked, this, [this] {
        if (m_onNewOrder)
            m_onNewOrder();
    });
    connect(m_sell, &QAbstractButton::clicked, this, [this] { place(QStringLiteral("sell")); });
    connect(m_buy, &QAbstractButton::clicked, this, [this] { place(QStringLiteral("buy")); });
    // Steps from the stored volume, not the field's text, and withVolume() rewrites the text: 0.1
    // becomes 0.09, and 0.01 stays 0.01.
    connect(m_minus, &QAbstractButton::clicked, this, [this] { setVolume(volume() - oneclick::volumeStep); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { setVolume(volume() + oneclick::volumeStep); });
    // textEdited fires only for the user's edits, not for setText, so applyVolume() rewriting the
    // text does not come back here.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { applyVolume(oneclick::typed(m_volume, text)); });
    // Fires on Return or when the field loses focus.
    connect(m_field, &QLineEdit::editingFinished, this, &OneClickStrip::commitVolumeText);
    connect(&m_model, &TerminalModel::quotesWritten, this, &OneClickStrip::sync);
    connect(&m_model, &TerminalModel::symbolsChanged, this, &OneClickStrip::sync);
    connect(&m_resend, &ResendQuestion::changed, this, &OneClickStrip::showQuestion);
    // Fills in prices and button states before the first quote arrives.
    sync();
}

void OneClickStrip::showQuestion()
{
    // The sheet on show goes with the question it asked; a new wording is asked anew.
    if (m_question)
        VLDesign::VLScrim::dismiss(std::exchange(m_question, nullptr));
    // No text means the question was withdrawn, so only the old sheet is taken down.
    if (!m_resend.text())
        return;
    // Guards the callback against a strip destroyed before the sheet is answered.
    const QPointer<OneClickStrip> self(this);
    m_question = VLDesign::VLConfirmSheet::ask(this, tradetext::againTitle(TradeAct::place), *m_resend.text(),
                                               tradetext::againButton(TradeAct::place), [self](bool send) {
                                                   // A sheet replaced by a later showQuestion() finds
                                                   // m_question already cleared by the exchange above,
                                                   // so it answers nothing.
                                                   if (!self || !self->m_question)
                                                       return;
                                                   // Cleared before answering, so the sheet no longer
                                                   // counts as on show while answer() runs.
                                                   self->m_question = nullptr;
                                                   self->m_resend.answer(send);
                                               });
}

void OneClickStrip::setSymbol(const QString& symbol)
{
    // The same symbol returns early, so a question still open stays open.
    if (symbol == m_symbol)
        return;
    // A question about the last instrument's order is not answered for this one.
    m_resend.answer(false);
    m_symbol = symbol;
    sync();
}

void OneClickStrip::sync()
{
    // Either lookup may come back empty: both helpers below take null for none.
    const SymbolSpec* spec = m_model.findSpec(m_symbol);
    const auto found = m_model.quotes().constFind(m_symbol);
    const Quote* quote = found == m_model.quotes().cend() ? nullptr : &*found;
    const bool available = oneclick::sideAvailable(quote, spec);
    // SELL shows the bid and BUY the ask, both gated by the same availability.
    static_cast<SideButton*>(m_sell)->show(
        oneclick::priceText(quote ? std::optional(quote->bid) : std::nullopt, spec), available);
    static_cast<SideButton*>(m_buy)->show(
        oneclick::priceText(quote ? std::optional(quote->ask) : std::nullopt, spec), available);
    const std::optional<QString> problem = oneclick::volumeProblem(m_volume);
    static_cast<VolumeField*>(m_field)->showProblem(problem);
    // A side is enabled only with a tradable quote, no order in flight and a volume that reads.
    m_sell->setEnabled(available && !m_busy && !problem);
    m_buy->setEnabled(available && !m_busy && !problem);
}

void OneClickStrip::applyVolume(const oneclick::VolumeState& state)
{
    // Readability before and after is compared so that sync(), which restyles the field and gates
    // the sides, runs only when it flips: "1" to "1x" flips it, "1" to "12" does not.
    const bool readable = !oneclick::volumeProblem(m_volume);
    m_volume = state;
    // While typing, the text differs only when sanitising changed it, so in the usual case setText
    // does not move the cursor to the end.
    if (m_field->text() != state.text)
        m_field->setText(state.text);
    if (readable != !oneclick::volumeProblem(m_volume))
        sync();
}

void OneClickStrip::setVolume(double volume)
{
    applyVolume(oneclick::withVolume(volume));
}

void OneClickStrip::commitVolumeText()
{
    applyVolume(oneclick::committed(m_volume));
}

void OneClickStrip::setBusy(bool busy)
{
    if (!velmo::detail::changeTo(m_busy, busy))
        return;
    // Synced before the signal, so listeners already see the buttons in their new state.
    sync();
    Q_EMIT busyChanged(busy);
}

void OneClickStrip::place(const QString& side)
{
    // While busy or while a question is open, a click is dropped, not queued.
    if (m_busy || m_resend.text())
        return;
    // Committing first means a click straight after typing uses the typed text, even before
    // editingFinished has fired.
    commitVolumeText();
    // A volume that does not read sends nothing, never the volume before it.
    if (oneclick::volumeProblem(m_volume))
        return;
    // The volume is read here, after the commit, so the order carries the committed value.
    go(side, m_volume.volume);
}

void OneClickStrip::go(const QString& side, double volume)
{
    // An order like one still in doubt, which may still be placed, goes only when the trader says so.
    const TradeIntent intent =
        evidence::placing(m_model, {m_symbol, side, volume, std::nullopt, std::nullopt, std::nullopt});
    // When mayGo() refuses, the lambda is kept to run on a yes; it checks busy again because
    // another order may have started in the meantime.
    if (!m_resend.mayGo(intent, [this, side, volume] {
            if (!m_busy)
                go(side, volume);
        }))
        return;
    // Busy is set before the coroutine starts, so a second click while it waits is dropped by
    // place().
    setBusy(true);
    send(side, volume);
}

QCoro::Task<> OneClickStrip::send(QString side, double volume)
{
    // The order is not tied to the strip: its reply is installed even when
    // the strip has gone, and nothing cancels it; only a session that ended
    // meanwhile drops it. A lost reply keeps Sell and Buy off until the
    // account has been looked at; what it shows is the model's notice.
    const QPointer<OneClickStrip> self(this);
    // Built before the first suspension, from the symbol in force at the click.
    const nlohmann::json body = oneclick::orderBody(m_symbol, side, volume);
    TradeIntent intent = evidence::placing(m_model, {m_symbol, side, volume, std::nullopt, std::nullopt, std::nullopt});
    // Progress texts go out through onFailure too, but only while the strip still exists.
    TradeProgress progress = [self](const QString& text) {
        if (self && self->m_onFailure)
            self->m_onFailure(text);
    };
    TradeOutcome outcome;
    try {
        outcome = co_await runTrade(&m_model, m_model.api().post<AccountState>(QStringLiteral("/client/orders"), body, true),
                                    std::move(intent), std::move(progress));
    } catch (...) {
        outcome = {TradeOutcome::Kind::refused, oneclick::failureText(std::current_exception())};
    }
    // With the strip gone there is no busy state to clear and no callback to report to.
    if (!self)
        co_return;
    self->setBusy(false);
    // Only refused and notYet outcomes are reported here; any other kind ends silently.
    const bool said = outcome.kind == TradeOutcome::Kind::refused || outcome.kind == TradeOutcome::Kind::notYet;
    if (said && self->m_onFailure)
        self->m_onFailure(outcome.text);
}

} // namespace velmo::chart
