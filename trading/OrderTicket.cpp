/*
 * Builds the New Order sheet around an OrderTicketModel that it creates and parents to itself. The
 * model is configured before any widget is built, because each build step takes its starting value
 * from the model. Each card sends its edits straight to a model setter, and sync() writes every
 * widget back from the model. sync() runs when the state or the model's symbols change.
 * syncQuote() is the cheaper path that follows only this instrument's quote. applyEnvironment()
 * recolours the sheet. Clicking the instrument card opens a floating chooser, and picking a symbol
 * there sets the chosen instrument.
 */
#include "trading/OrderTicket.h"

#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/PaintedAccessible.h"
#include "design/VLConfirmSheet.h"
#include "design/VLIcon.h"
#include "design/VLScrim.h"
#include "design/VLSwitch.h"
#include "design/WebSegmented.h"
#include "design/detail/TextEntry.h"
#include "trading/InstrumentChooser.h"
#include "trading/TicketBlocks.h"
#include "trading/TicketTextField.h"
#include "trading/TpLadderCard.h"
#include "trading/detail/SheetControls.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmo {

namespace {

// Shared inner padding, so the instrument, volume, pending and protection cards line up.
constexpr qreal kTicketCardPadding = 14;

QLabel* ticketLabel(const QString& text, const QFont& font, QWidget* parent = nullptr)
{
    return VLDesign::detail::plainLabel(text, font, parent);
}

} // namespace

OrderTicket::OrderTicket(TerminalModel& model, const QString& symbol, std::optional<double> initialPrice,
                         QWidget* parent)
    : OrderSheet(parent), m_state(new OrderTicketModel(model, symbol, initialPrice, this))
{
    // Must run before buildParts() and the build methods, which read volume(), volumeText(),
    // pending(), pendKind() and priceText() as their widgets' first values.
    m_state->configure();
    buildParts(*m_state, m_state->volume());
    // m_closed is assigned inside the list, so the notice both sits among the parts and is kept
    // for sync(). sync() gives it the real symbol.
    const QList<QWidget*> content{buildInstrument(), buildSides(),   m_closed = new MarketClosedNotice(QString()),
                                  buildVolume(),     buildPending(), buildProtection(),
                                  buildCommentCard(), problemLine()};
    present(*m_state, QStringLiteral("New Order"), content, buildFooter());
    // A symbols update can change the spec behind the name, the lot limits and whether the market
    // is open, so the whole sheet is rewritten.
    connect(&model, &TerminalModel::symbolsChanged, this, &OrderTicket::sync);
    connect(&model, &TerminalModel::quotesWritten, this, [this] {
        // The model reports every quote it stores: only this instrument's matters.
        if (m_state->quote() != m_shownQuote)
            syncQuote();
    });
    // sync() fills the text. applyEnvironment() then colours the widgets and runs syncQuote()
    // again, so the send button's fill uses the palette.
    sync();
    applyEnvironment();
}

OrderTicket::~OrderTicket()
{
    // The panel floats outside the sheet. data() is nullptr once the panel is destroyed, and
    // deleting nullptr does nothing.
    delete m_chooserPanel.data();
}

QWidget* OrderTicket::buildInstrument()
{
    m_instrument = new detail::ClickableCard(kTicketCardPadding);
    // A screen reader hears a combo box showing the symbol, not a box of labels.
    VLDesign::exposePaintedItems(m_instrument, QAccessible::ComboBox, [] { return QList<VLDesign::PaintedItem>(); });
    // The spoken value follows instrumentTitle(), which reads "Select Instrument" while nothing is
    // chosen. sync() announces each change of it.
    VLDesign::exposePaintedValue(m_instrument, [this] { return m_state->instrumentTitle(); });
    m_instrument->setAccessibleName(QStringLiteral("Instrument"));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_code = ticketLabel(QString(), VLDesign::Font::system(17, QFont::Bold));
    m_name = ticketLabel(QString(), VLDesign::Font::system(11));
    titles->addWidget(m_code);
    titles->addWidget(m_name);
    // applyEnvironment() finds this icon again with findChild() to colour it.
    auto* chevron = new VLDesign::VLIcon(VLDesign::VLIcon::Name::chevronDown, 12, 2);
    m_instrument->stack()->addLayout(titles);
    m_instrument->stack()->addStretch(1);
    m_instrument->stack()->addWidget(chevron, 0, Qt::AlignVCenter);
    connect(m_instrument, &detail::ClickableCard::clicked, this, &OrderTicket::openChooser);
    return m_instrument;
}

QWidget* OrderTicket::buildSides()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_sell = new detail::DealButton(QStringLiteral("Sell"));
    m_buy = new detail::DealButton(QStringLiteral("Buy"));
    layout->addWidget(m_sell, 1);
    layout->addWidget(m_buy, 1);
    // The buttons only set the side. Their selected look comes back through sync().
    connect(m_sell, &QAbstractButton::clicked, this, [this] { m_state->setSide(QStringLiteral("sell")); });
    connect(m_buy, &QAbstractButton::clicked, this, [this] { m_state->setSide(QStringLiteral("buy")); });
    return row;
}

QWidget* OrderTicket::buildVolume()
{
    auto* card = new TicketCard(kTicketCardPadding);
    auto* header = new QHBoxLayout;
    m_volumeTitle = ticketLabel(QStringLiteral("Volume"), VLDesign::Font::system(13, QFont::DemiBold));
    m_limits = ticketLabel(QString(), VLDesign::Font::monospacedDigit(VLDesign::Font::system(10.5)));
    header->addWidget(m_volumeTitle);
    header->addStretch(1);
    header->addWidget(m_limits);
    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(10);
    m_minus = new detail::StepButton(false);
    m_plus = new detail::StepButton(true);
    m_volumeEntry = new QLineEdit(m_state->volumeText());
    m_volumeEntry->setAccessibleName(QStringLiteral("Volume"));
    VLDesign::detail::prepareEntry(*m_volumeEntry);
    m_volumeEntry->setFont(VLDesign::Font::monospacedDigit(VLDesign::Font::system(20, QFont::Bold)));
    m_volumeEntry->setAlignment(Qt::AlignCenter);
    m_volumeEntry->setTextMargins(0, 0, 0, 0);
    stepper->addWidget(m_minus);
    stepper->addWidget(m_volumeEntry, 1);
    stepper->addWidget(m_plus);
    card->stack()->addLayout(header);
    card->stack()->addLayout(stepper);
    // Each press moves one lot step. The model snaps the result to the step grid and clamps it to
    // the symbol's limits.
    connect(m_minus, &QAbstractButton::clicked, this, [this] { m_state->adjustVolume(-1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { m_state->adjustVolume(1); });
    // textEdited fires only for user edits, not for setText(). The model may clean the text or cap
    // it at the maximum lot. When the entry then differs from the model's text, it is rewritten
    // and the caret is kept, clamped to the new length. For example, a caret at 5 in a text
    // cleaned to 4 characters lands at 4.
    connect(m_volumeEntry, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state->typeVolume(text);
        if (m_volumeEntry->text() != m_state->volumeText()) {
            const int caret = std::min(m_volumeEntry->cursorPosition(), int(m_state->volumeText().size()));
            m_volumeEntry->setText(m_state->volumeText());
            m_volumeEntry->setCursorPosition(caret);
        }
    });
    return card;
}

QWidget* OrderTicket::buildPending()
{
    auto* card = new TicketCard(kTicketCardPadding);
    auto* header = new QHBoxLayout;
    m_pendingTitle = ticketLabel(QStringLiteral("Pending Order"), VLDesign::Font::system(13, QFont::DemiBold));
    // The switch, segments and price field start from the state that configure() may have set for
    // a chart price.
    m_pendingSwitch = new VLDesign::VLSwitch(m_state->pending());
    m_pendingSwitch->setAccessibleName(QStringLiteral("Pending Order"));
    header->addWidget(m_pendingTitle);
    header->addStretch(1);
    header->addWidget(m_pendingSwitch);
    m_pendingBody = new QWidget;
    auto* body = new QVBoxLayout(m_pendingBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    m_kind = new VLDesign::WebSegmented({{QStringLiteral("limit"), QStringLiteral("Limit")},
                                         {QStringLiteral("stop"), QStringLiteral("Stop")}},
                                        m_state->pendKind());
    m_kind->setAccessibleName(QStringLiteral("Order Type"));
    m_priceField = new TicketTextField(QStringLiteral("0.0"), m_state->priceText(), true);
    m_hint = ticketLabel(QString(), VLDesign::Font::system(10.5));
    m_hint->setWordWrap(true);
    body->addWidget(m_kind);
    body->addWidget(new TicketRow(QStringLiteral("Order Price"), m_priceField));
    body->addWidget(m_hint);
    card->stack()->addLayout(header);
    card->stack()->addWidget(m_pendingBody);
    // The three edits go to the state. The state's change brings sync() back, which shows or hides
    // the body and selects the kind.
    connect(m_pendingSwitch, &VLDesign::VLSwitch::isOnEdited, m_state, &OrderTicketModel::setPending);
    connect(m_kind, &VLDesign::WebSegmented::selectionEdited, this,
            [this](const QVariant& value) { m_state->setPendKind(value.toString()); });
    connect(m_priceField, &TicketTextField::textChanged, m_state, &OrderTicketModel::setPriceText);
    return card;
}

QWidget* OrderTicket::buildProtection()
{
    auto* card = new TicketCard(kTicketCardPadding);
    // slField(), tpRow() and ladderCard() exist only after buildParts(), which the constructor
    // calls before this.
    card->stack()->addWidget(new TicketRow(QStringLiteral("Stop Loss"), slField()));
    card->stack()->addWidget(tpRow());
    card->stack()->addWidget(ladderCard());
    return card;
}

QWidget* OrderTicket::buildFooter()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    m_send = new detail::FilledButton(VLDesign::Font::system(14, QFont::Bold), 40, 12);
    m_fills = ticketLabel(QString(), VLDesign::Font::monospacedDigit(VLDesign::Font::system(10.5)));
    m_risk = ticketLabel(QStringLiteral("Trading leveraged products carries a high risk of loss."),
                   VLDesign::Font::system(10.5));
    column->addWidget(m_send);
    column->addWidget(m_fills, 0, Qt::AlignHCenter);
    column->addWidget(m_risk, 0, Qt::AlignHCenter);
    // The button calls submit() directly. submit() itself refuses while busy or while a field
    // fails to read.
    connect(m_send, &QAbstractButton::clicked, m_state, &OrderTicketModel::submit);
    return footerBlock(column);
}

InstrumentChooser* OrderTicket::chooser() const
{
    // The chooser is looked up inside the panel, so this gives nullptr whenever no panel is open.
    return m_chooserPanel ? m_chooserPanel->findChild<InstrumentChooser*>() : nullptr;
}

void OrderTicket::openChooser()
{
    // Only one chooser opens at a time. A click while one is open does nothing.
    if (m_chooserPanel)
        return;
    auto* chooser = new InstrumentChooser(m_state->model(), m_state->chosen());
    chooser->setFixedSize(InstrumentChooser::chooserWidth, InstrumentChooser::chooserHeight);
    m_chooserPanel = new detail::AnchoredPanel(m_instrument, chooser);
    // The panel is handed the ticket's palette so the chooser draws in the same colours.
    VLDesign::Env::palette.set(m_chooserPanel, VLDesign::Env::palette(this));
    connect(chooser, &InstrumentChooser::picked, this, [this](const QString& symbol) {
        // setChosen() triggers sync() only on a change. Picking the current symbol just closes the
        // panel. The panel check covers a panel already gone.
        m_state->setChosen(symbol);
        if (m_chooserPanel)
            m_chooserPanel->close();
    });
}

void OrderTicket::sync()
{
    const OrderTicketModel& s = *m_state;
    m_code->setText(s.instrumentTitle());
    // The event is built only while an assistive client listens. It tells that client the combo's
    // value changed.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(m_instrument, s.instrumentTitle());
        QAccessible::updateAccessibility(&changed);
    }
    m_name->setText(s.instrumentName());
    m_name->setVisible(!s.instrumentName().isEmpty());

    // A closed market disables both sides, shows the notice and, through syncProblem(), hides the
    // problem line.
    const bool closed = s.isClosed();
    m_sell->setSelected(s.side() == u"sell");
    m_buy->setSelected(s.side() == u"buy");
    m_sell->setEnabled(!closed);
    m_buy->setEnabled(!closed);
    m_closed->setSymbol(s.chosen());
    m_closed->setVisible(closed);

    const std::optional<QString> limits = s.limitsLine();
    m_limits->setText(limits.value_or(QString()));
    m_limits->setVisible(limits.has_value());
    // Rewriting only on a difference keeps the caret where the user left it, because setText()
    // moves it to the end.
    if (m_volumeEntry->text() != s.volumeText())
        m_volumeEntry->setText(s.volumeText());

    m_pendingSwitch->setIsOn(s.pending());
    m_pendingBody->setVisible(s.pending());
    m_kind->setSelection(s.pendKind());
    m_priceField->setText(s.priceText());
    // The ladder splits the current volume, so its total follows every volume change.
    ladderCard()->setTotalVolume(s.volume());
    syncStops(s);
    syncProblem(s, closed);

    m_send->setEnabled(s.sendEnabled());
    // Runs last, since the send title and fill also depend on the side and volume set above.
    syncQuote();
}

void OrderTicket::syncQuote()
{
    const OrderTicketModel& s = *m_state;
    // Remembered so that quotesWritten can skip quotes that leave this one unchanged.
    m_shownQuote = s.quote();
    m_sell->setPrice(s.sidePrice(QStringLiteral("sell")));
    m_buy->setPrice(s.sidePrice(QStringLiteral("buy")));
    const std::optional<QString> hint = s.pendingHint();
    m_hint->setText(hint.value_or(QString()));
    m_hint->setVisible(hint.has_value());
    const std::optional<QString> fills = s.fillsLine();
    m_fills->setText(fills.value_or(QString()));
    m_fills->setVisible(fills.has_value());
    m_send->setTitle(s.sendTitle());
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    // The fill takes the side's colour, dimmed to 0.45 while the order cannot be submitted.
    m_send->setFill(s.side() == u"buy" ? palette.buy() : palette.sell(), s.canSubmit() ? 1 : 0.45, 1);
}

void OrderTicket::applyEnvironment()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    using VLDesign::detail::setTextColor;
    setTextColor(*m_code, palette.text());
    setTextColor(*m_name, palette.textSecondary());
    setTextColor(*m_volumeTitle, palette.text());
    setTextColor(*m_limits, palette.textQuiet());
    setTextColor(*m_pendingTitle, palette.text());
    setTextColor(*m_hint, palette.textQuiet());
    setTextColor(*m_fills, palette.textQuiet());
    setTextColor(*m_risk, palette.textQuiet());
    VLDesign::detail::setEntryColors(*m_volumeEntry, palette.text(), palette.muted());
    if (auto* chevron = m_instrument->findChild<VLDesign::VLIcon*>())
        chevron->setColor(palette.textQuiet());
    m_sell->setTint(palette.sell());
    m_buy->setTint(palette.buy());
    // The send fill takes its colours from the palette, so it is redrawn here.
    syncQuote();
}

} // namespace velmo
