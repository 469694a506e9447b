/*
 * Builds the confirmation for removing a bundle. A single column holds the plan's note, a section
 * of instances that stop, a section of positions that stay open, and a closing warning. The column
 * goes into a VLModal with Cancel and Remove in its footer. The public constructor builds the
 * footer first with `this` and hands it to the private constructor, which passes the parts to
 * VLModal and keeps the two button pointers. Cancel and the modal's own close call m_dismiss.
 * Remove goes through confirm().
 */
#include "bots/ui/RemovalSheet.h"

#include "bots/ui/BotViewText.h"
#include "bots/ui/detail/ToneLabel.h"

#include "core/Fmt.h"

#include "design/Fonts.h"
#include "design/SectionLabel.h"
#include "design/VLButton.h"
#include "design/VLStatusDot.h"

#include <QHBoxLayout>

namespace velmo {

using namespace VLDesign;
using botui::ToneLabel;

namespace {

// Lays the items left to right, 6 apart and centred vertically. The trailing stretch keeps them
// packed at the left however wide the row is.
QWidget* row(const QList<QWidget*>& items)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return widget;
}

QWidget* instanceRow(const BotInstance& instance)
{
    // An 8-point dot shows running or stopped, then the name, then symbol and timeframe in the
    // tertiary colour.
    return row({new VLStatusDot(instance.running ? VLStatusDot::State::running : VLStatusDot::State::stopped, 8),
                new ToneLabel(instance.name, Font::vlBodyStrong(), [](const Palette& p) { return p.text(); }),
                new ToneLabel(instance.symbol + QStringLiteral(" \u00B7 ") + instance.timeframe, Font::vlCaption(),
                              [](const Palette& p) { return p.textTertiary(); })});
}

QWidget* positionRow(const BotOpenPosition& position)
{
    // The side decides both the label's text and its colour. Volume uses monospaced digits, so
    // each digit takes the same width from row to row.
    const bool buy = BotViewText::isBuy(position.side);
    return row({new ToneLabel(position.symbol, Font::vlBodyStrong(), [](const Palette& p) { return p.text(); }),
                new ToneLabel(buy ? QStringLiteral("Buy") : QStringLiteral("Sell"), Font::vlTable(),
                              [buy](const Palette& p) { return buy ? p.buy() : p.sell(); }),
                new ToneLabel(Fmt::lots(position.volume), Font::monospacedDigit(Font::vlTable()),
                              [](const Palette& p) { return p.text(); })});
}

} // namespace

QString RemovalSheet::titleFor(const BotRemoval& plan)
{
    // For a bundle named Grid this gives "Remove Grid?".
    return QStringLiteral("Remove ") + plan.bundle.name + QLatin1Char('?');
}

RemovalSheet::RemovalSheet(const BotRemoval& plan, std::function<void()> dismiss, std::function<void()> onConfirm,
                           QWidget* parent)
    : RemovalSheet(plan, std::move(dismiss), std::move(onConfirm), makeFooter(this), parent)
{
}

RemovalSheet::RemovalSheet(const BotRemoval& plan, std::function<void()> dismiss, std::function<void()> onConfirm,
                           Footer footer, QWidget* parent)
    : VLModal(titleFor(plan), sheetWidth, [this] { m_dismiss(); }, content(plan), {footer.row}, parent),
      m_dismiss(std::move(dismiss)), m_onConfirm(std::move(onConfirm)), m_cancel(footer.cancel),
      m_remove(footer.remove)
{
}

void RemovalSheet::confirm()
{
    // The removal runs on in the presenter's task; the sheet does not wait.
    const auto onConfirm = m_onConfirm;
    const auto dismiss = m_dismiss;
    // Both callbacks are copied to locals first, so the calls do not read members if one of them
    // destroys the sheet. An empty callback is skipped, and onConfirm always runs before dismiss.
    if (onConfirm)
        onConfirm();
    if (dismiss)
        dismiss();
}

QList<QWidget*> RemovalSheet::content(const BotRemoval& plan)
{
    // One stack, 10 apart: the modal's body stacks its widgets 12 apart, so
    // the items go into one column of their own.
    auto* column = new QWidget;
    // Expanding lets the column take the sheet's full width.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    const auto tertiary = [](const Palette& p) { return p.textTertiary(); };
    stack->addWidget(
        new ToneLabel(plan.note, Font::vlBody(), [](const Palette& p) { return p.textSecondary(); }, true));
    // Each section appears only when its list is non-empty. A plan with no instances and no open
    // positions shows only the note and the warning.
    if (!plan.instances.empty()) {
        stack->addWidget(new SectionLabel(QStringLiteral("These stop")));
        for (const BotInstance& instance : plan.instances)
            stack->addWidget(instanceRow(instance));
    }
    if (!plan.openPositions.empty()) {
        stack->addWidget(new SectionLabel(QStringLiteral("These stay open")));
        for (const BotOpenPosition& position : plan.openPositions)
            stack->addWidget(positionRow(position));
        stack->addWidget(new ToneLabel(QStringLiteral("Removing a bot never closes a trade. These positions are "
                                                      "yours to close when you choose."),
                                       Font::vlCaption(), tertiary, true));
    }
    // The warning is always last and is drawn in the sell colour.
    stack->addWidget(new ToneLabel(QStringLiteral("This cannot be undone."), Font::vlCaption(),
                                   [](const Palette& p) { return p.sell(); }));
    return {column};
}

RemovalSheet::Footer RemovalSheet::makeFooter(RemovalSheet* sheet)
{
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* cancel =
        new VLButton(QStringLiteral("Cancel"), std::nullopt, VLTone::quiet, false, true, [sheet] { sheet->m_dismiss(); });
    auto* remove =
        new VLButton(QStringLiteral("Remove"), VLIcon::Name::trash, VLTone::danger, false, true, [sheet] { sheet->confirm(); });
    row->addWidget(cancel);
    row->addWidget(remove);
    // The order here follows the order of Footer's fields.
    return {buttons, cancel, remove};
}

} // namespace velmo
