/*
 * Mirrors a TpLadder in widgets and sends edits back to it. Every onChanged or rowsChanged signal
 * from the ladder runs sync(), which trims or adds level lines to match the ladder's row count,
 * writes each row's texts into its fields, sets what is visible and refreshes the hint. Field
 * edits, the switch, Add and the remove buttons only call the ladder's setters, and the ladder's
 * signals then bring control back to sync(). Colors come from the environment palette and are
 * applied again on environment, polish and parent changes.
 */
#include "trading/TpLadderCard.h"

#include "core/Fmt.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLSwitch.h"
#include "design/detail/TextEntry.h"
#include "trading/TicketTextField.h"
#include "trading/TpLadder.h"
#include "trading/detail/Blanks.h"
#include "trading/detail/PlainButtons.h"

#include <QLineEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace velmo {

namespace {

// The remaining volume counts as overallocated only when it is below minus this, so a rounded
// result at zero does not turn the hint red.
constexpr double kCardVolumeEpsilon = 1e-9;

// True only when Fmt::readTyped parses the text and the value is above zero: a blank, unreadable,
// zero or negative size all fail.
bool isPositiveNumber(const QString& text)
{
    const auto value = Fmt::readTyped(text);
    return value && *value > 0;
}

// Split parts are whole hundredths up to the order's volume.
TicketTextField::LotLimits lotLimits(double totalVolume) { return {.maxLot = totalVolume, .lotStep = 0.01}; }

QLabel* ladderLabel(const QString& text, const QFont& font, QWidget* parent)
{
    return VLDesign::detail::plainLabel(text, font, parent);
}

} // namespace

// The missing-field message comes first, then over, then partial, then whole. On 1.00 lots with
// rows of 0.30 and 0.50, allocated is 0.80 and remaining is 0.20, giving "Closes 0.80 of 1.00 lots
// in steps - 0.20 keeps running.". With rows of 0.60 and 0.50, remaining is -0.10 and the over
// text shows.
TpLadderCard::Hint TpLadderCard::hint(const TpLadder& ladder, double totalVolume)
{
    const double allocated = ladder.allocated();
    const double remaining = roundToHundredths(totalVolume - allocated);
    const bool over = remaining < -kCardVolumeEpsilon;
    // A row missing its price or size wins over the volume texts, but it still carries the over
    // flag, so an overallocated ladder stays red while it is incomplete.
    for (const TpLadder::Row& row : ladder.rows()) {
        // The price is only tested for being blank; read() parses it on submit.
        if (detail::trimSpacesAndTabs(row.price).isEmpty() || !isPositiveNumber(row.lots))
            return {QStringLiteral("Give every level a price and a size."), over};
    }
    if (over)
        return {QStringLiteral("These levels close ") + Fmt::lots(allocated) + QStringLiteral(" lots - more than the ") +
                    Fmt::lots(totalVolume) + QStringLiteral(" on this order."),
                true};
    // The remaining volume is already rounded to hundredths, so any positive value here is at
    // least 0.01.
    if (remaining > 0)
        return {QStringLiteral("Closes ") + Fmt::lots(allocated) + QStringLiteral(" of ") + Fmt::lots(totalVolume) +
                    QStringLiteral(" lots in steps - ") + Fmt::lots(remaining) + QStringLiteral(" keeps running."),
                false};
    // Reached when the remaining volume is zero, or below zero by no more than the epsilon.
    return {QStringLiteral("Closes the whole ") + Fmt::lots(totalVolume) + QStringLiteral(" lots in steps."), false};
}

TpLadderCard::TpLadderCard(TpLadder& ladder, double totalVolume, const QString& typedTp, QWidget* parent)
    : QWidget(parent),
      m_ladder(ladder),
      m_totalVolume(totalVolume),
      m_typedTp(typedTp),
      m_switch(new VLDesign::VLSwitch(ladder.on(), this)),
      m_title(ladderLabel(QStringLiteral("Take Profit in Steps"), VLDesign::Font::system(13, QFont::DemiBold), this)),
      m_subtitle(ladderLabel(QStringLiteral("Close part of the trade at each of up to 4 targets."),
                       VLDesign::Font::system(10.5), this)),
      m_body(new QWidget(this)),
      m_lineStack(new QVBoxLayout),
      m_add(new detail::PlainTextButton(QStringLiteral("Add Level"), VLDesign::Font::system(12, QFont::DemiBold),
                                        m_body)),
      m_hint(ladderLabel(QString(), VLDesign::Font::system(10.5), m_body))
{
    m_switch->setAccessibleName(QStringLiteral("Take Profit in Steps"));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addLayout(titles);
    header->addSpacing(8);
    header->addStretch(1);
    header->addWidget(m_switch, 0, Qt::AlignVCenter);

    m_lineStack->setSpacing(stackSpacing);
    m_hint->setWordWrap(true);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(stackSpacing);
    body->addLayout(m_lineStack);
    body->addWidget(m_add);
    body->addWidget(m_hint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(stackSpacing);
    column->addLayout(header);
    column->addWidget(m_body);

    // Switching on lets the ladder seed rows from the volume and the typed take profit. Switching
    // off only clears the ladder's on flag, so its rows are kept if the switch comes back on.
    connect(m_switch, &VLDesign::VLSwitch::isOnEdited, this, [this](bool on) {
        if (on)
            m_ladder.enable(m_totalVolume, m_typedTp);
        else
            m_ladder.setOn(false);
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_ladder.add(m_totalVolume); });
    // The card never updates its widgets straight from its own handlers; the ladder's signals are
    // the one route back into sync().
    connect(&m_ladder, &TpLadder::onChanged, this, &TpLadderCard::sync);
    connect(&m_ladder, &TpLadder::rowsChanged, this, &TpLadderCard::sync);
    // Builds lines for any rows the ladder already holds, for example a ladder made from existing
    // levels.
    sync();
    applyEnvironment();
}

// Existing rows keep their lots. Only the field limits and the hint follow the new volume.
void TpLadderCard::setTotalVolume(double totalVolume)
{
    if (totalVolume == m_totalVolume)
        return;
    m_totalVolume = totalVolume;
    for (const LevelLine& line : m_lines)
        line.lots->setLimits(lotLimits(m_totalVolume));
    syncHint();
}

// Only stored: it is read when the switch next turns the ladder on.
void TpLadderCard::setTypedTp(const QString& typedTp) { m_typedTp = typedTp; }

TicketTextField* TpLadderCard::priceField(int row) const
{
    return row >= 0 && row < levelLineCount() ? m_lines[row].price : nullptr;
}

TicketTextField* TpLadderCard::lotsField(int row) const
{
    return row >= 0 && row < levelLineCount() ? m_lines[row].lots : nullptr;
}

QAbstractButton* TpLadderCard::removeButton(int row) const
{
    return row >= 0 && row < levelLineCount() ? m_lines[row].remove : nullptr;
}

// Called only by syncOnce with index equal to the current line count, which is below the row
// count, so the row read here exists.
TpLadderCard::LevelLine TpLadderCard::makeLine(int index)
{
    const TpLadder::Row& row = m_ladder.rows()[index];
    auto* line = new QWidget(m_body);
    auto* caption = ladderLabel(QStringLiteral("TP ") + QString::number(index + 1),
                          VLDesign::Font::system(11, QFont::ExtraBold), line);
    caption->setFixedWidth(captionWidth);
    // Shown with the row's texts as they are: cleaning starts with the first change.
    auto* price = new TicketTextField(QStringLiteral("Price"), row.price, true, std::nullopt, line);
    auto* lots = new TicketTextField(QStringLiteral("Lots"), row.lots, false, lotLimits(m_totalVolume), line);
    lots->setFixedWidth(lotsWidth);
    auto* remove = new detail::PlainIconButton(VLDesign::VLIcon::Name::close, 9, 2, {removeSize, removeSize}, line);
    remove->setAccessibleName(QStringLiteral("Remove Level"));
    // With one row the button hides but its 20 pt stay, so the fields keep their width.
    QSizePolicy keep = remove->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    remove->setSizePolicy(keep);

    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(caption);
    layout->addWidget(price, 1);
    layout->addWidget(lots);
    layout->addWidget(remove);

    const QString level = QStringLiteral("TP ") + QString::number(index + 1);
    price->entry()->setAccessibleName(level + QStringLiteral(" Price"));
    lots->entry()->setAccessibleName(level + QStringLiteral(" Lots"));
    // A line added to a shown sheet would come last in the Tab order, after
    // the sheet's own buttons: it goes after the line above it (or the switch).
    QWidget* before = index == 0 ? static_cast<QWidget*>(m_switch) : m_lines[index - 1].remove;
    QWidget::setTabOrder(before, price->entry());
    QWidget::setTabOrder(price->entry(), lots->entry());
    QWidget::setTabOrder(lots->entry(), remove);

    // Lines are positional: line k always edits row k.
    connect(price, &TicketTextField::textChanged, this, [this, index](const QString& text) {
        m_ladder.setPrice(index, text);
    });
    connect(lots, &TicketTextField::textChanged, this, [this, index](const QString& text) {
        m_ladder.setLots(index, text);
    });
    // Removing a middle row makes the ladder drop that row. syncOnce then deletes the last line
    // and refills the others, so removing TP 2 of three leaves lines TP 1 and TP 2 showing the
    // former rows 1 and 3.
    connect(remove, &QAbstractButton::clicked, this, [this, index] { m_ladder.remove(index, m_totalVolume); });
    return {line, caption, price, lots, remove};
}

void TpLadderCard::sync()
{
    // A field that cleans the text it is given writes the cleaned text back
    // into the ladder, which asks for another sync: run it after this one.
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    m_syncing = true;
    // A setText below can make a field write cleaned text back into the ladder. The nested sync()
    // only sets m_syncAgain, so the loop runs one more pass with the ladder's new texts.
    do {
        m_syncAgain = false;
        syncOnce();
    } while (m_syncAgain);
    m_syncing = false;
}

void TpLadderCard::syncOnce()
{
    m_switch->setIsOn(m_ladder.on());
    const int rowCount = static_cast<int>(m_ladder.rows().size());
    // Surplus lines are taken off the end first, so the lines that stay keep their positions and
    // still match rows 0 to n-1.
    while (levelLineCount() > rowCount) {
        // Its remove button may be the sender of the click that got us here.
        QWidget* line = m_lines.back().line;
        m_lines.pop_back();
        m_lineStack->removeWidget(line);
        line->hide();
        // Cuts the line's and its fields' connections to the card before deleteLater frees them,
        // so a dying field cannot write into a row index that is gone.
        line->disconnect(this);
        for (QObject* child : line->children())
            child->disconnect(this);
        line->deleteLater();
    }
    // Existing lines get their texts rewritten each pass. New lines below are built with their
    // row's texts already in place.
    for (int i = 0; i < levelLineCount(); ++i) {
        m_lines[i].price->setText(m_ladder.rows()[i].price);
        m_lines[i].lots->setText(m_ladder.rows()[i].lots);
    }
    while (levelLineCount() < rowCount) {
        m_lines.push_back(makeLine(levelLineCount()));
        m_lineStack->addWidget(m_lines.back().line);
    }
    // The remove buttons show only with two or more rows, so the last row cannot be removed from
    // the card.
    for (const LevelLine& line : m_lines)
        line.remove->setVisible(rowCount >= 2);
    m_add->setVisible(rowCount < TpLadder::maxRows);
    // Lines are built and kept while the ladder is off; only their container is hidden.
    m_body->setVisible(m_ladder.on());
    // Newly made lines need their caption and icon colors.
    applyEnvironment();
    syncHint();
}

void TpLadderCard::syncHint()
{
    const Hint current = hint(m_ladder, m_totalVolume);
    m_hint->setText(current.text);
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    VLDesign::detail::setTextColor(*m_hint, current.over ? palette.down() : palette.textQuiet());
}

// The casts rely on m_add being made as a PlainTextButton in the constructor and each remove
// button as a PlainIconButton in makeLine.
void TpLadderCard::applyEnvironment()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    VLDesign::detail::setTextColor(*m_title, palette.text());
    VLDesign::detail::setTextColor(*m_subtitle, palette.textQuiet());
    static_cast<detail::PlainTextButton*>(m_add)->setColor(palette.accent());
    for (const LevelLine& line : m_lines) {
        VLDesign::detail::setTextColor(*line.caption, palette.textQuiet());
        static_cast<detail::PlainIconButton*>(line.remove)->setColor(palette.textQuiet());
    }
}

bool TpLadderCard::event(QEvent* event)
{
    // A new environment or parent can bring a different palette, so every drawn color and the hint
    // color are set again. The event is always passed on to QWidget.
    if (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Polish ||
        event->type() == QEvent::ParentChange) {
        applyEnvironment();
        syncHint();
    }
    return QWidget::event(event);
}

} // namespace velmo
