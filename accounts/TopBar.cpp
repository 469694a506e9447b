/*
 * Builds the strip across the top of the terminal: a glass fill with a hairline at its foot, and a
 * row whose right end holds the session's buttons and account chip. The constructor makes an empty
 * row, then rebuild() fills it from the model's current session and runs again on every
 * sessionChanged, while connectedChanged only updates the existing chip. BarButton sizes itself
 * from the bar font and runs its action on a left release inside it. The drag area, when given, is
 * reparented to the bar and kept covering it, beneath the buttons, on each resize.
 */
#include "accounts/TopBar.h"

#include "accounts/AccountChip.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace velmo {

namespace {

// Indexes passed to BarButton; glyph() maps kFilesGlyph to the files icon and any other index to
// the copy-trading icon. kIcon is the icon's side in points, shared by sizeHint and paintEvent.
constexpr int kFilesGlyph = 0;
constexpr int kCopytradingGlyph = 1;
constexpr qreal kIcon = 13;

const VLDesign::WebGlyph& glyph(int index)
{
    return index == kFilesGlyph ? VLDesign::WebIcons::files : VLDesign::WebIcons::copytrading;
}

QFont barFont() { return VLDesign::Font::system(11.5, QFont::DemiBold); }

} // namespace

// setFixedSize relies on sizeHint, which reads m_title, so the title must be set in the
// initializer list first; the title never changes afterwards, so neither does the size.
BarButton::BarButton(const QString& title, int glyphIndex, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_title(title), m_glyph(glyphIndex), m_action(std::move(action))
{
    setObjectName(title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setToolTip(title);
    setFixedSize(sizeHint());
}

QSize BarButton::sizeHint() const
{
    const QFontMetricsF metrics(barFont());
    // Width is an 8-point margin, the icon, a 5-point gap, the title's advance and another 8-point
    // margin; height is the taller of icon and font line plus 10, both rounded up. A title 30
    // points wide gives ceil(8 + 13 + 5 + 30 + 8) = 64.
    return QSize(int(std::ceil(8 + kIcon + 5 + metrics.horizontalAdvance(m_title) + 8)),
                 int(std::ceil(std::max(kIcon, metrics.height()) + 10)));
}

void BarButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void BarButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void BarButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release with the pointer still inside fires, so a press dragged off the button
    // does nothing; an empty m_action is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

void BarButton::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const QColor colour = m_hovering ? palette.text() : palette.textTertiary();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal midY = height() / 2.0;
    // The icon is vertically centred at x = 8 and the text starts after the icon and the 5-point
    // gap, the same offsets sizeHint counts.
    VLDesign::VLWebIcon::paint(p, glyph(m_glyph), QRectF(8, midY - kIcon / 2, kIcon, kIcon), 2, colour);
    p.setFont(barFont());
    p.setPen(colour);
    p.drawText(QRectF(8 + kIcon + 5, 0, width() - 8 - kIcon - 5, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}

TopBar::TopBar(TerminalModel& model, std::function<void()> onBots, std::function<void()> onAccount,
               std::function<void()> onCopytrading, QWidget* dragArea, QWidget* parent)
    : QWidget(parent), m_model(model), m_onBots(std::move(onBots)), m_onAccount(std::move(onAccount)),
      m_onCopytrading(std::move(onCopytrading)), m_dragArea(dragArea)
{
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(barHeight);
    // Reparenting makes the bar own the drag area, so it is deleted with the bar.
    if (m_dragArea)
        m_dragArea->setParent(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    // The row is filled once before the connection, so a session that exists already shows at
    // once.
    rebuild();
    connect(&model, &TerminalModel::sessionChanged, this, [this] { rebuild(); });
    // A rebuilt chip would take its open switcher with it, so the connection
    // flag only repaints the dot.
    connect(&model, &TerminalModel::connectedChanged, this, [this](bool connected) {
        if (m_chip)
            m_chip->setConnected(connected);
    });
}

void TopBar::rebuild()
{
    // Fresh widgets with fresh copies of the session and the connection flag.
    // They sit straight on the bar, so its empty parts are the drag area's.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // takeAt(0) empties the row, stretch included. Widgets are hidden at once but freed with
    // deleteLater, so one still handling an event is not deleted under it.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Cleared so the accessors and the connectedChanged handler never reach a widget queued for
    // deletion; with no session they stay null.
    m_files = nullptr;
    m_chip = nullptr;
    m_copytrading = nullptr;
    // The leading stretch pushes the buttons to the right end; with no session the row is only
    // this stretch.
    row->addStretch(1);
    if (const auto& session = m_model.session()) {
        m_files = new BarButton(QStringLiteral("Files"), kFilesGlyph, m_onBots, this);
        // The chip takes the connection flag as it is now; later changes reach it through
        // setConnected.
        m_chip = new AccountChip(m_model, *session, m_model.connected(), m_onAccount, this);
        row->addWidget(m_files);
        row->addWidget(m_chip);
        // An unset copytradingEnabled counts as off.
        if (session->copytradingEnabled.value_or(false)) {
            m_copytrading = new BarButton(QStringLiteral("Copytrading"), kCopytradingGlyph, m_onCopytrading, this);
            row->addWidget(m_copytrading);
        }
    }
}

void TopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_dragArea) {
        // Filling the whole bar and lowering it puts the drag area under the buttons, so it only
        // gets presses on the empty parts.
        m_dragArea->setGeometry(rect());
        m_dragArea->lower();
    }
}

void TopBar::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.fillRect(rect(), palette.glass());
    // A one-point line on the bottom row, at y = 33 for the 34-point bar.
    p.fillRect(QRectF(0, barHeight - 1, width(), 1), palette.hairline());
}

} // namespace velmo
