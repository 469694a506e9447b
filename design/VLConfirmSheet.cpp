/*
 * Builds a confirmation card. The constructor marks the card as being in a sheet, then stacks the
 * heading and close button, a rounded message card with optional bullet lines, and the wide
 * confirm and cancel buttons. All three buttons lead to answer(), which lets only the first call
 * through and runs the matching closure. ask() creates a non-destructive sheet and points both
 * closures at one report, which dismisses the scrim before passing the answer on. It then presents
 * the sheet over the caller's window, and a click on the dimmed area counts as cancel.
 */
#include "design/VLConfirmSheet.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/SheetCard.h"
#include "design/Tokens.h"
#include "design/VLButton.h"
#include "design/VLScrim.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <memory>

namespace VLDesign {

namespace {

// The rounded card behind the message.
class MessageCard : public QWidget {
public:
    static constexpr qreal radius = 22;

protected:
    void paintEvent(QPaintEvent*) override
    {
        paintSheetCard(*this, radius);
    }
};

// A 3 pt dot 6 pt below the top of its line.
class Bullet : public QWidget {
public:
    Bullet() { setFixedSize(3, 9); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Env::palette(this).muted());
        painter.drawEllipse(QRectF(0, 6, 3, 3));
    }
};

} // namespace

VLConfirmSheet::VLConfirmSheet(const QString& title, const QString& message, const QStringList& detail,
                               const QString& confirmTitle, bool destructive, std::function<void()> onCancel,
                               std::function<void()> onConfirm, QWidget* parent)
    : detail::Card(Radius::modal, parent),
      m_title(title),
      m_destructive(destructive),
      m_onCancel(std::move(onCancel)),
      m_onConfirm(std::move(onConfirm))
{
    // VLButton asks Env::inSheet for its colours, height and radius, so this flag gives the
    // buttons inside their sheet look.
    Env::inSheet.set(this, true);
    setInertKeys(true);
    setFixedWidth(sheetWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 0, 18, 18);
    stack->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 16, 0, 12);
    heading->setSpacing(10);
    heading->addWidget(new detail::WrappedText(headingText(), Font::system(19, QFont::ExtraBold),
                                               [](const Palette& p) { return p.text(); }),
                       1, Qt::AlignVCenter);
    m_close = new detail::CloseButton([this] { answer(false); });
    heading->addWidget(m_close, 0, Qt::AlignVCenter);
    stack->addLayout(heading);

    m_card = new MessageCard;
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(18, 18, 18, 18);
    card->setSpacing(6);
    // Only a destructive sheet shows the title inside the card, because its heading reads
    // "Confirm" instead (see headingText()).
    if (destructive)
        card->addWidget(new detail::WrappedText(title, Font::system(16, QFont::Bold),
                                                [](const Palette& p) { return p.text(); }, Qt::AlignHCenter),
                        0, Qt::AlignHCenter);
    card->addWidget(new detail::WrappedText(message, Font::system(12),
                                            [](const Palette& p) { return p.textSecondary(); }, Qt::AlignHCenter, 2),
                    0, Qt::AlignHCenter);
    if (!detail.isEmpty()) {
        m_detailList = new QWidget;
        auto* list = new QVBoxLayout(m_detailList);
        list->setContentsMargins(0, 6, 0, 0);
        list->setSpacing(6);
        // Each detail line becomes a bullet followed by wrapped quiet text, both aligned to the
        // top so the dot stays level with the first line.
        for (const QString& line : detail) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new Bullet, 0, Qt::AlignTop);
            row->addWidget(new detail::WrappedText(line, Font::system(11),
                                                   [](const Palette& p) { return p.textQuiet(); }, Qt::AlignHCenter),
                           0, Qt::AlignTop);
            // The stretch keeps each bullet and its text packed to the left instead of spreading
            // them across the card.
            row->addStretch(1);
            list->addLayout(row);
        }
        card->addWidget(m_detailList);
    }
    stack->addWidget(m_card);
    stack->addSpacing(12);

    m_confirm = new VLButton(confirmTitle, std::nullopt, destructive ? VLTone::danger : VLTone::primary, true, true,
                             [this] { answer(true); });
    stack->addWidget(m_confirm);
    stack->addSpacing(10);
    m_cancel = new VLButton(QStringLiteral("Cancel"), std::nullopt, VLTone::quiet, true, true,
                            [this] { answer(false); });
    stack->addWidget(m_cancel);
    // Focused, they press on Space; Return confirms nothing here.
    setReturnPresses(m_confirm, false);
    setReturnPresses(m_cancel, false);
}

VLConfirmSheet* VLConfirmSheet::ask(QWidget* from, const QString& title, const QString& message,
                                    const QString& confirmTitle, std::function<void(bool)> answered)
{
    // The empty closures are placeholders; the lines below replace them before the sheet can be
    // answered.
    auto* sheet = new VLConfirmSheet(title, message, {}, confirmTitle, false, {}, {});
    // The QPointer becomes null if the sheet is destroyed, so neither the report nor the scrim
    // handler touches a deleted sheet.
    const QPointer<VLConfirmSheet> shown(sheet);
    // The callback is held behind a shared_ptr, so the copies of `report` in both closures share
    // one callback.
    const auto report = [shown, answered = std::make_shared<std::function<void(bool)>>(std::move(answered))](bool yes) {
        // The sheet is dismissed first, so `answered` runs after the question has left the screen.
        if (shown)
            VLScrim::dismiss(shown);
        if (*answered)
            (*answered)(yes);
    };
    sheet->m_onCancel = [report] { report(false); };
    sheet->m_onConfirm = [report] { report(true); };
    // The sheet copies the palette of `from`, so it matches the caller even though it is presented
    // over the whole window.
    Env::palette.set(sheet, Env::palette(from));
    // A click on the dimmed area goes through answer(false), so the once-only guard covers it like
    // the buttons.
    VLScrim::present(from->window(), sheet, [shown] {
        if (shown)
            shown->answer(false);
    });
    return sheet;
}

QString VLConfirmSheet::headingText() const
{
    return m_destructive ? QStringLiteral("Confirm") : m_title;
}

void VLConfirmSheet::answer(bool confirm)
{
    // Example: on a double click, the first click sets the flag and reports; the second returns
    // here.
    if (m_answered)
        return;
    m_answered = true;
    const auto& report = confirm ? m_onConfirm : m_onCancel;
    if (report)
        report();
}

Shadow VLConfirmSheet::shadow() const
{
    return {Shade::modal(Env::palette(this).isDark()), 34, QPointF(0, 10)};
}

void VLConfirmSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card fills its rounded shape with the sheet colour, using the modal radius passed to
    // Card.
    painter.fillPath(roundedRectPath(rect(), cornerRadius()), Env::palette(this).sheetFill());
}

} // namespace VLDesign
