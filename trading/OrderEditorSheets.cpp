/*
 * Two editor sheets built on OrderSheet: ModifySheet for an open position and ModifyOrderSheet for
 * a pending order. Each creates its editor model as a child and starts it. It then builds the
 * shared parts and its own cards and hands them to present with a footer. After that it wires
 * edits into the model and calls sync. sync re-reads the model into every control, and
 * applyEnvironment recolours them from the palette. SaveButtons pairs a live save button with a
 * disabled "Saving…" one and shows whichever the busy state calls for. The position editor also
 * refreshes its live cells on model and quote signals and ticks a one-second clock for the time
 * the position has been open.
 */
#include "trading/OrderEditorSheets.h"

#include "core/Clock.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLScrim.h"
#include "design/VLSlider.h"
#include "design/detail/TextEntry.h"
#include "trading/OrderEditors.h"
#include "trading/TicketBlocks.h"
#include "trading/TicketTextField.h"
#include "trading/TpLadderCard.h"
#include "trading/detail/PlainButtons.h"
#include "trading/detail/SheetControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace velmo {

namespace {

constexpr qreal kCardPadding = 14;
constexpr qreal kPricesPadding = 12;

QLabel* label(const QString& text, const QFont& font)
{
    return VLDesign::detail::plainLabel(text, font, nullptr);
}

// Equal-width digits keep the live numbers from shifting sideways as they change.
QFont mono(qreal size, QFont::Weight weight) { return VLDesign::Font::monospacedDigit(VLDesign::Font::system(size, weight)); }

// A "Title  ·····  value" line of the position header.
QHBoxLayout* pair(QLabel* title, QLabel* value)
{
    auto* row = new QHBoxLayout;
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

VLDesign::VLButton* primary(const QString& title, bool enabled, std::function<void()> action)
{
    return new VLDesign::VLButton(title, std::nullopt, VLDesign::VLTone::primary, true, enabled, std::move(action));
}

} // namespace

// --- the save place ---

detail::SaveButtons::SaveButtons(const QString& title, std::function<void()> save)
    : m_save(primary(title, true, std::move(save))), m_saving(primary(QStringLiteral("Saving…"), false, {}))
{
}

// Both buttons take the same place in the row; sync shows only one at a time.
void detail::SaveButtons::addTo(QHBoxLayout& row, int stretch) const
{
    row.addWidget(m_save, stretch);
    row.addWidget(m_saving, stretch);
}

// The Saving… button is built disabled and stays so; `enabled` only touches the save button.
void detail::SaveButtons::sync(bool busy, bool enabled) const
{
    m_save->setVisible(!busy);
    m_saving->setVisible(busy);
    m_save->setEnabled(enabled);
}

// --- position editor ---

ModifySheet::ModifySheet(TerminalModel& model, const Position& position, QWidget* parent)
    : OrderSheet(parent), m_state(new PositionEditorModel(model, position, this))
{
    // start() runs before buildParts and before any card reads the model.
    m_state->start();
    // The shared parts are sized from the position's live volume; the pending editor passes the
    // order's volume instead.
    buildParts(*m_state, m_state->live().volume);
    QWidget* commentCard = buildCommentCard();
    m_closed = new MarketClosedNotice(position.symbol);
    // The closed-market notice and the problem line are stacked into one block, so present
    // receives them as one part.
    auto* notice = new QWidget;
    auto* noticeStack = new QVBoxLayout(notice);
    noticeStack->setContentsMargins(0, 0, 0, 0);
    noticeStack->addWidget(m_closed);
    noticeStack->addWidget(problemLine());

    m_save = detail::SaveButtons(QStringLiteral("Save Changes"), [this] { m_state->save(); });
    auto* footerRow = new QHBoxLayout;
    // Stretch 0 here, whereas the pending editor gives the save place 1 beside its Cancel button.
    m_save.addTo(*footerRow, 0);

    present(*m_state, QStringLiteral("Modify"),
            {buildHeader(), buildPrices(), buildProtection(), commentCard, buildPartial(), notice},
            footerBlock(footerRow));

    // Ticks once a second to advance the Open For text; nothing else is re-read on the tick.
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &ModifySheet::syncClock);
    m_clock->start();

    // Position and account changes only need the live cells, while a symbol change re-reads the
    // whole sheet.
    connect(&model, &TerminalModel::positionsChanged, this, &ModifySheet::syncLive);
    connect(&model, &TerminalModel::symbolsChanged, this, &ModifySheet::sync);
    connect(&model, &TerminalModel::accountChanged, this, &ModifySheet::syncLive);
    // m_shownQuote is the quote syncLive last showed, so quotes for other symbols cost no relabel.
    connect(&model, &TerminalModel::quotesWritten, this, [this] {
        // Every stored quote reports here; only this symbol's changes the cells.
        if (m_state->quote() != m_shownQuote)
            syncLive();
    });
    sync();
    applyEnvironment();
}

ModifySheet::~ModifySheet()
{
    // A confirmation still on screen is taken down with the sheet.
    if (m_confirm)
        VLDesign::VLScrim::dismiss(m_confirm);
}

// Whichever of the two buttons the busy state shows.
VLDesign::VLButton* ModifySheet::saveButton() const { return m_save.shown(m_state->busy()); }

QAbstractButton* ModifySheet::entryButton() const { return m_entry; }

// Lots, profit and Open For start empty; syncLive and syncClock fill them.
QWidget* ModifySheet::buildHeader()
{
    auto* card = new TicketCard(kCardPadding, 8);
    m_side = new SideTag(m_state->isBuy(), std::nullopt);
    m_symbol = label(m_state->opened().symbol, VLDesign::Font::system(15, QFont::Bold));
    m_lots = label(QString(), VLDesign::Font::system(11));
    m_profit = label(QString(), mono(15, QFont::Bold));
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_side, 0, Qt::AlignVCenter);
    top->addWidget(m_symbol);
    top->addWidget(m_lots, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(m_profit);
    m_openedTitle = label(QStringLiteral("Opened"), VLDesign::Font::system(11));
    m_opened = label(m_state->openedText(), mono(11, QFont::DemiBold));
    m_openForTitle = label(QStringLiteral("Open For"), VLDesign::Font::system(11));
    m_openFor = label(QString(), mono(11, QFont::DemiBold));
    card->stack()->addLayout(top);
    card->stack()->addLayout(pair(m_openedTitle, m_opened));
    card->stack()->addLayout(pair(m_openForTitle, m_openFor));
    return card;
}

QWidget* ModifySheet::buildPrices()
{
    // Three cells side by side. The i > 0 test puts a rule only between neighbours, two in all.
    // Titles and values come from priceCells in syncLive, colours from applyEnvironment.
    auto* card = new TicketCard(kPricesPadding, 0, false);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            card->stack()->addWidget(new TicketRule(true, 30), 0, Qt::AlignVCenter);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(3);
        m_cellTitles[i] = label(QString(), VLDesign::Font::system(10, QFont::DemiBold));
        m_cellValues[i] = label(QString(), mono(14, QFont::Bold));
        cell->addWidget(m_cellTitles[i], 0, Qt::AlignHCenter);
        cell->addWidget(m_cellValues[i], 0, Qt::AlignHCenter);
        card->stack()->addLayout(cell, 1);
    }
    return card;
}

QWidget* ModifySheet::buildProtection()
{
    auto* card = new TicketCard(kCardPadding);
    m_entry = new detail::PlainTextButton(QStringLiteral("Set SL to Entry Price"),
                                          VLDesign::Font::system(11.5, QFont::DemiBold));
    m_trail = new TicketTextField(QStringLiteral("Off"), m_state->trailText(), true);
    card->stack()->addWidget(new TicketRow(QStringLiteral("Stop Loss"), slField()));
    card->stack()->addWidget(m_entry, 0, Qt::AlignRight);
    card->stack()->addWidget(new TicketRule);
    card->stack()->addWidget(tpRow());
    card->stack()->addWidget(ladderCard());
    card->stack()->addWidget(new TicketRule);
    card->stack()->addWidget(new TicketRow(QStringLiteral("Trailing (pts)"), m_trail));
    // Edits go straight into the model, and sync writes the model's text back into the field.
    connect(m_trail, &TicketTextField::textChanged, m_state, &PositionEditorModel::setTrailText);
    connect(m_entry, &QAbstractButton::clicked, m_state, &PositionEditorModel::setSlToEntry);
    return card;
}

QWidget* ModifySheet::buildPartial()
{
    auto* card = new TicketCard(kCardPadding);
    m_partialTitle = label(QStringLiteral("Partial Close"), VLDesign::Font::system(13, QFont::DemiBold));
    m_partialSummary = label(QString(), mono(11, QFont::Normal));
    // The range and step are read from the model here and reapplied on every sync.
    m_slider = new VLDesign::VLSlider(0, m_state->sliderMaximum(), m_state->sliderStep());
    m_slider->setAccessibleName(QStringLiteral("Partial Close"));
    m_partialButton = new detail::FilledButton(VLDesign::Font::system(12, QFont::Bold), 34, 10);
    card->stack()->addWidget(m_partialTitle);
    card->stack()->addWidget(m_partialSummary);
    card->stack()->addWidget(m_slider);
    card->stack()->addWidget(m_partialButton);
    connect(m_slider, &VLDesign::VLSlider::valueEdited, m_state, &PositionEditorModel::setPartial);
    // A click only asks for confirmation, and only while the model allows a partial close. The
    // sheet appears when syncConfirmation next sees the flag.
    connect(m_partialButton, &QAbstractButton::clicked, this, [this] {
        if (m_state->partialEnabled())
            m_state->setConfirmingPartial(true);
    });
    return card;
}

void ModifySheet::sync()
{
    const PositionEditorModel& s = *m_state;
    syncStops(s);
    m_trail->setText(s.trailText());

    m_partialSummary->setText(s.partialSummary());
    m_slider->setRange(0, s.sliderMaximum(), s.sliderStep());
    m_slider->setValue(s.partial());
    // With partial at 0 there is nothing to close, so the button is hidden.
    m_partialButton->setVisible(s.partial() > 0);
    m_partialButton->setTitle(s.closeButtonTitle());
    m_partialButton->setEnabled(s.partialEnabled());

    const bool closed = s.closed();
    m_closed->setVisible(closed);
    syncProblem(s, closed);

    // The footer, the live cells, the confirmation and the colours all follow from the same model
    // state read above.
    m_save.sync(s.busy(), s.saveEnabled());
    syncLive();
    syncConfirmation();
    applyEnvironment();
}

void ModifySheet::syncLive()
{
    const PositionEditorModel& s = *m_state;
    // Stored first, so the quotesWritten handler compares against what is now shown.
    m_shownQuote = s.quote();
    m_lots->setText(s.lotsText());
    m_profit->setText(s.profitText());
    ladderCard()->setTotalVolume(s.live().volume);
    const auto cells = s.priceCells();
    for (int i = 0; i < 3; ++i) {
        m_cellTitles[i]->setText(cells[i].label);
        m_cellValues[i]->setText(cells[i].value);
    }
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const auto tone = s.profitTone();
    // An up or down tone picks the palette's up or down colour; any other tone keeps the plain
    // text colour.
    VLDesign::detail::setTextColor(*m_profit, tone == PositionEditorModel::Tone::up     ? palette.up()
                                              : tone == PositionEditorModel::Tone::down ? palette.down()
                                                                                        : palette.text());
    syncClock();
}

void ModifySheet::syncClock()
{
    // Derived from the current time on each call, so the text advances with the one-second clock.
    m_openFor->setText(m_state->openForText(nowSeconds()));
}

void ModifySheet::syncConfirmation()
{
    // Returns when the model's flag and the shown sheet already agree: the flag is true with a
    // sheet up, or false with none.
    if (m_state->confirmingPartial() == !m_confirm.isNull())
        return;
    // The flag was cleared while a sheet is up, so the sheet is taken down.
    if (!m_state->confirmingPartial()) {
        VLDesign::VLScrim::dismiss(m_confirm);
        m_confirm = nullptr;
        return;
    }
    // The volume is taken now, so confirming closes the amount chosen when the sheet opened, even
    // if the slider moves later.
    const double volume = m_state->partial();
    // The callbacks hold a QPointer, so they do nothing once the model is gone.
    QPointer<PositionEditorModel> state(m_state);
    m_confirm = new VLDesign::VLConfirmSheet(
        m_state->confirmTitle(), QStringLiteral("This books part of the position at the current price. The rest stays open."),
        {}, m_state->closeButtonTitle(), true,
        [state] {
            if (state)
                state->setConfirmingPartial(false);
        },
        [state, volume] {
            if (!state)
                return;
            // The flag is cleared before the close, so a later sync finds it false and drops the
            // sheet.
            state->setConfirmingPartial(false);
            state->close(volume);
        });
    VLDesign::Env::palette.set(m_confirm, VLDesign::Env::palette(this));
    // Dismissing through the scrim also clears the flag, which keeps the model and the screen in
    // step.
    VLDesign::VLScrim::present(window(), m_confirm, [state] {
        if (state)
            state->setConfirmingPartial(false);
    });
}

void ModifySheet::applyEnvironment()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    using VLDesign::detail::setTextColor;
    setTextColor(*m_symbol, palette.text());
    setTextColor(*m_lots, palette.textSecondary());
    setTextColor(*m_openedTitle, palette.textSecondary());
    setTextColor(*m_opened, palette.text());
    setTextColor(*m_openForTitle, palette.textSecondary());
    setTextColor(*m_openFor, palette.text());
    // The first cell's value is in the text colour, the middle one in accent and the last in
    // secondary text.
    const QColor cellColors[3] = {palette.text(), palette.accent(), palette.textSecondary()};
    for (int i = 0; i < 3; ++i) {
        setTextColor(*m_cellTitles[i], palette.textSecondary());
        setTextColor(*m_cellValues[i], cellColors[i]);
    }
    m_entry->setColor(palette.accent());
    setTextColor(*m_partialTitle, palette.text());
    setTextColor(*m_partialSummary, palette.textSecondary());
    m_slider->setTint(palette.down());
    // While the market is closed, the third argument drops from 1 to 0.5.
    m_partialButton->setFill(palette.down(), 0.9, m_state->closed() ? 0.5 : 1);
    const auto tone = m_state->profitTone();
    // The profit tone is applied here as in syncLive, so a palette change recolours it too.
    setTextColor(*m_profit, tone == PositionEditorModel::Tone::up     ? palette.up()
                            : tone == PositionEditorModel::Tone::down ? palette.down()
                                                                      : palette.text());
}

// --- pending-order editor ---

ModifyOrderSheet::ModifyOrderSheet(TerminalModel& model, const PendingOrder& order, QWidget* parent)
    : OrderSheet(parent), m_state(new PendingEditorModel(model, order, this))
{
    m_state->start();
    // Sized from the order's volume, as a pending order has no live one.
    buildParts(*m_state, order.volume);
    auto* header = new TicketCard(kCardPadding, 8, false);
    m_side = new SideTag(m_state->isBuy(), std::nullopt);
    m_title = label(m_state->titleText(), VLDesign::Font::system(15, QFont::Bold));
    m_lots = label(m_state->lotsText(), VLDesign::Font::system(11));
    header->stack()->addWidget(m_side, 0, Qt::AlignVCenter);
    header->stack()->addWidget(m_title);
    header->stack()->addStretch(1);
    header->stack()->addWidget(m_lots, 0, Qt::AlignVCenter);

    auto* orderCard = new TicketCard(kCardPadding);
    m_price = new TicketTextField(QStringLiteral("0.0"), m_state->priceText(), true);
    orderCard->stack()->addWidget(new TicketRow(QStringLiteral("Order Price"), m_price));
    orderCard->stack()->addWidget(new TicketRule);
    orderCard->stack()->addWidget(new TicketRow(QStringLiteral("Stop Loss"), slField()));
    orderCard->stack()->addWidget(new TicketRule);
    orderCard->stack()->addWidget(tpRow());
    orderCard->stack()->addWidget(ladderCard());

    // Cancel is its own model action; sync enables it from cancelEnabled.
    m_cancel = new VLDesign::VLButton(QStringLiteral("Cancel Order"), std::nullopt, VLDesign::VLTone::danger, false,
                                      true, [this] { m_state->cancel(); });
    m_save = detail::SaveButtons(QStringLiteral("Save Order"), [this] { m_state->save(); });
    auto* footerRow = new QHBoxLayout;
    footerRow->setSpacing(10);
    footerRow->addWidget(m_cancel);
    // Stretch 1, so Save takes the row's spare width beside Cancel.
    m_save.addTo(*footerRow, 1);

    present(*m_state, QStringLiteral("Edit Order"), {header, orderCard, buildCommentCard(), problemLine()},
            footerBlock(footerRow));
    // Price edits feed the model, and sync writes the model's price text back.
    connect(m_price, &TicketTextField::textChanged, m_state, &PendingEditorModel::setPriceText);
    sync();
    applyEnvironment();
}

VLDesign::VLButton* ModifyOrderSheet::saveButton() const { return m_save.shown(m_state->busy()); }

// Unlike the position editor, there are no live cells, clock or confirmation to refresh.
void ModifyOrderSheet::sync()
{
    const PendingEditorModel& s = *m_state;
    m_price->setText(s.priceText());
    syncStops(s);
    // Passes false where the position editor passes its closed state.
    syncProblem(s, false);
    m_save.sync(s.busy(), s.saveEnabled());
    m_cancel->setEnabled(s.cancelEnabled());
}

void ModifyOrderSheet::applyEnvironment()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    // The side tag takes the palette's warning tint.
    m_side->setTint(palette.warning());
    VLDesign::detail::setTextColor(*m_title, palette.text());
    VLDesign::detail::setTextColor(*m_lots, palette.textSecondary());
}

} // namespace velmo
