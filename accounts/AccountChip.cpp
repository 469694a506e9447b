/*
 * Draws the signed-in account as a painted chip (status dot, login, broker avatar, account text,
 * Demo or Live badge, chevron) and opens an AccountSwitcher pop-up below it. AccountTypeBadge's
 * static size and paint are shared: the badge widget uses them for itself, and the chip uses them
 * to measure and draw its own badge inline. fixedWidth measures every part except the account
 * text, and restWidth measures that text. sizeHint and paintEvent both work from these widths, so
 * a layout change must be made in both places. The chip follows the model's error and maintenance
 * signals to decide whether its dot shows live.
 */
#include "accounts/AccountChip.h"

#include "accounts/AccountSwitcher.h"
#include "accounts/AccountText.h"
#include "accounts/BrokerAvatar.h"
#include "accounts/BrokerLogoCache.h"
#include "accounts/SheetParts.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/PaintedAccessible.h"
#include "design/PlainToolTip.h"
#include "design/RoundedRect.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmo {

namespace {

// Pixel sizes shared by fixedWidth, restWidth, sizeHint and paintEvent; a change here moves the
// measured size and the drawing together.
constexpr qreal kBadgePadX = 9;
constexpr qreal kBadgePadY = 3;
constexpr qreal kGap = 5;
constexpr qreal kPadX = 10;
constexpr qreal kPadY = 3;
constexpr qreal kDot = 6;
constexpr qreal kAvatar = 15;
constexpr qreal kChevron = 12;
// Beyond this the account text is cut, so a long name cannot push the bar.
constexpr qreal kMaxRestWidth = 360;
const QString kMiddleDot = QStringLiteral("\u00B7");

QFont badgeFont() { return VLDesign::Font::system(10, QFont::Bold); }
QFont loginFont() { return VLDesign::Font::system(11, QFont::Bold); }
QFont restFont(bool bold) { return VLDesign::Font::system(11, bold ? std::optional(QFont::Bold) : std::nullopt); }


} // namespace

// Fixing the size to the hint keeps a layout from stretching the pill.
AccountTypeBadge::AccountTypeBadge(bool demo, QWidget* parent) : QWidget(parent), m_demo(demo)
{
    setFixedSize(sizeHint());
}

QString AccountTypeBadge::text() const { return m_demo ? QStringLiteral("Demo") : QStringLiteral("Live"); }

// Static, so the chip can measure a badge without creating the widget; the text must match what
// paint draws.
QSizeF AccountTypeBadge::size(bool demo)
{
    const QFontMetricsF metrics(badgeFont());
    const QString text = demo ? QStringLiteral("Demo") : QStringLiteral("Live");
    return {metrics.horizontalAdvance(text) + 2 * kBadgePadX, metrics.height() + 2 * kBadgePadY};
}

// A corner radius of half the height turns the rectangle into a pill with round ends.
void AccountTypeBadge::paint(QPainter& p, const QRectF& rect, bool demo, const VLDesign::Palette& palette)
{
    // save and restore keep the brush, pen and font from leaking into the caller's painter, which
    // the chip goes on using.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(demo ? palette.demoBackground() : palette.liveBackground());
    p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    p.setPen(demo ? palette.demoText() : palette.up());
    p.setFont(badgeFont());
    p.drawText(rect, Qt::AlignCenter, demo ? QStringLiteral("Demo") : QStringLiteral("Live"));
    p.restore();
}

// toSize rounds to the nearest pixel and can drop up to half a pixel; the extra pixel of width
// keeps the text from being clipped.
QSize AccountTypeBadge::sizeHint() const { return size(m_demo).toSize() + QSize(1, 0); }

void AccountTypeBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_demo, VLDesign::Env::palette(this));
}

AccountChip::AccountChip(TerminalModel& model, const Session& session, bool connected,
                         std::function<void()> onSettings, QWidget* parent)
    : QWidget(parent), m_model(model), m_session(session), m_connected(connected), m_onSettings(std::move(onSettings))
{
    setObjectName(QStringLiteral("AccountChip"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // A pop-up button to the keyboard and to a screen reader, which hears
    // what the chip shows.
    setFocusPolicy(Qt::TabFocus);
    VLDesign::FocusRing::mark(this, 4);
    // Space, Return, Enter and Alt+Down toggle the pop-up; after opening, focus moves into the
    // switcher so the keyboard can go on from there. On closing, m_switcher is already null and
    // nothing is focused.
    VLDesign::pressKeys(this,
                        {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_Return),
                         QKeyCombination(Qt::Key_Enter), QKeyCombination(Qt::AltModifier, Qt::Key_Down)},
                        [this] {
                            setOpen(!m_open);
                            if (m_switcher)
                                m_switcher->focusFirst();
                        });
    // Screen readers get the three painted texts as items, in the order they are drawn, with the
    // badge given as plain words.
    VLDesign::exposePaintedItems(this, QAccessible::ButtonMenu, [this] {
        return QList<VLDesign::PaintedItem>{
            VLDesign::PaintedItem::text(m_session.login),
            VLDesign::PaintedItem::text(accountText()),
            VLDesign::PaintedItem::text(isDemoServer(m_session.serverType) ? QStringLiteral("Demo")
                                                                             : QStringLiteral("Live")),
        };
    });
    setAccessibleName(m_session.login);
    // The logo cache signals for any logo, so the chip repaints only when the one that arrived is
    // this session's logo.
    connect(&BrokerLogoCache::shared(), &BrokerLogoCache::imageReady, this, [this](const QString& logo) {
        if (m_session.brokerLogo == logo)
            update();
    });
    connect(&model, &TerminalModel::lastErrorChanged, this, &AccountChip::readProblem);
    connect(&model, &TerminalModel::maintenanceChanged, this, &AccountChip::readProblem);
    // Called once at construction so the tooltip and dot are right before the first signal
    // arrives.
    readProblem();
}

// Both signals lead here; updates happen only when the derived problem changes, so repeated
// identical errors do not repaint or reset the tooltip.
void AccountChip::readProblem()
{
    const std::optional<QString> problem = accountStateProblem(m_model.maintenance(), m_model.lastError());
    if (problem == m_problem)
        return;
    m_problem = problem;
    setToolTip(VLDesign::plainToolTip(problem.value_or(QString())));
    setAccessibleDescription(problem.value_or(QString()));
    update();
}

AccountChip::~AccountChip()
{
    if (m_switcher)
        delete m_switcher.data();
}

// Joins the raw piece texts with the shared separator; bold is ignored, so this is the text before
// any cutting at paint time.
QString AccountChip::accountText() const
{
    QStringList texts;
    for (const TextPiece& piece : chipAccountText(m_session))
        texts.append(piece.text);
    return texts.join(factSeparator);
}

// Separators are measured in the regular font and each piece in its own weight, matching how
// paintEvent draws them.
qreal AccountChip::restWidth() const
{
    qreal width = 0;
    const std::vector<TextPiece> pieces = chipAccountText(m_session);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            width += QFontMetricsF(restFont(false)).horizontalAdvance(factSeparator);
        width += QFontMetricsF(restFont(pieces[i].bold)).horizontalAdvance(pieces[i].text);
    }
    return std::min(width, kMaxRestWidth);
}

// The broker dot, avatar and their gaps count only when there is a broker name, matching the
// branch in paintEvent.
qreal AccountChip::fixedWidth() const
{
    qreal width = kPadX + kDot + kGap + QFontMetricsF(loginFont()).horizontalAdvance(m_session.login) + kGap;
    if (!m_session.brokerName.isEmpty())
        width += QFontMetricsF(restFont(false)).horizontalAdvance(kMiddleDot) + kGap + kAvatar + kGap;
    width += AccountTypeBadge::size(isDemoServer(m_session.serverType)).width() + kGap + kChevron + kPadX;
    return width;
}

// The gap before the badge is added only when there is account text. For example, a rest of 200
// gives fixedWidth() + 205, and paintEvent then gets exactly 200 for the text. Height takes the
// Live badge for both kinds, since both use the same font.
QSize AccountChip::sizeHint() const
{
    const qreal rest = restWidth();
    const qreal height = std::max(AccountTypeBadge::size(false).height(), kAvatar) + 2 * kPadY;
    return QSize(int(std::ceil(fixedWidth() + (rest > 0 ? rest + kGap : 0))), int(std::ceil(height)));
}

// The minimum leaves no room for the account text; paintEvent clamps its share at zero, so a
// squeezed chip drops that text and keeps everything else.
QSize AccountChip::minimumSizeHint() const { return QSize(int(std::ceil(fixedWidth())), sizeHint().height()); }

void AccountChip::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    update();
}

// Opening creates a new switcher each time and passes the chip's palette to it. Both of its
// callbacks close through setOpen(false), and the settings callback calls m_onSettings only after
// closing.
void AccountChip::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    if (open) {
        m_switcher = new AccountSwitcher(
            m_model, m_session, [this] { setOpen(false); if (m_onSettings) m_onSettings(); },
            [this] { setOpen(false); });
        VLDesign::Env::palette.set(m_switcher, VLDesign::Env::palette(this));
        // The pop-up's platform closing (a click outside, Escape) clears the flag.
        connect(m_switcher, &AccountSwitcher::closed, this, [this] {
            m_open = false;
            if (m_switcher)
                m_switcher->deleteLater();
        });
        m_switcher->showBelow(this);
    } else if (m_switcher) {
        // The pointer is cleared and the switcher's connections to the chip are cut before hiding
        // it, so a closed signal that comes after this no longer reaches the handler above.
        AccountSwitcher* switcher = m_switcher;
        m_switcher = nullptr;
        switcher->disconnect(this);
        switcher->hide();
        switcher->deleteLater();
    }
    update();
}

void AccountChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Acting on release inside the rect lets a press that drags off the chip cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        setOpen(!m_open);
}

void AccountChip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void AccountChip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void AccountChip::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the edges in by half a pixel puts the 1-pixel border on pixel centres so it draws
    // sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath outline = VLDesign::roundedRectPath(box, 4);
    p.fillPath(outline, palette.surfaceRaised());
    p.setPen(QPen(palette.borderSoft(), 1));
    p.drawPath(outline);

    const qreal midY = height() / 2.0;
    qreal x = kPadX;
    // Draws at the running x and moves x on by the width actually drawn. With a maxWidth, the text
    // is cut with an ellipsis to fit. The extra pixel in the rect keeps the last glyph from being
    // clipped.
    const auto text = [&](const QString& s, const QFont& font, const QColor& colour, qreal maxWidth = -1) {
        const QFontMetricsF metrics(font);
        qreal w = metrics.horizontalAdvance(s);
        QString shown = s;
        if (maxWidth >= 0 && w > maxWidth) {
            shown = metrics.elidedText(s, Qt::ElideRight, maxWidth);
            w = metrics.horizontalAdvance(shown);
        }
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += w;
        return w;
    };

    p.setPen(Qt::NoPen);
    p.setBrush(showsLive() ? palette.up() : palette.warning());
    p.drawEllipse(QRectF(x, midY - kDot / 2, kDot, kDot));
    x += kDot + kGap;
    text(m_session.login, loginFont(), palette.text());
    x += kGap;
    if (!m_session.brokerName.isEmpty()) {
        text(kMiddleDot, restFont(false), palette.textTertiary());
        x += kGap;
        BrokerAvatar::paint(p, QRectF(x, midY - kAvatar / 2, kAvatar, kAvatar), m_session.brokerName,
                            m_session.brokerLogo, palette, BrokerLogoCache::shared(),
                            VLDesign::Env::snapshotMode(this));
        x += kAvatar + kGap;
    }
    // The account text gets what the fixed parts leave, cut at its end.
    const std::vector<TextPiece> pieces = chipAccountText(m_session);
    if (!pieces.empty()) {
        // The text's share is the width left after the fixed parts and the gap before the badge.
        // This equals restWidth when the chip has its hint width and is less when it is squeezed.
        const qreal end = x + std::max<qreal>(0, width() - fixedWidth() - kGap);
        // Drawing stops once x reaches end; each separator and piece is cut to whatever remains.
        for (size_t i = 0; i < pieces.size() && x < end; ++i) {
            if (i > 0)
                text(factSeparator, restFont(false), palette.textTertiary(), end - x);
            if (x < end)
                text(pieces[i].text, restFont(pieces[i].bold), pieces[i].bold ? palette.text() : palette.textTertiary(),
                     end - x);
        }
        // x jumps to end whatever was drawn, so the badge and chevron stay in the same place,
        // ending kPadX from the right edge.
        x = end + kGap;
    }
    const bool demo = isDemoServer(m_session.serverType);
    const QSizeF badge = AccountTypeBadge::size(demo);
    AccountTypeBadge::paint(p, QRectF(QPointF(x, midY - badge.height() / 2), badge), demo, palette);
    x += badge.width() + kGap;
    QColor chevron = palette.muted();
    // Scales the palette's own alpha; a fully opaque muted colour becomes 0.55 idle and 0.9 under
    // the pointer.
    chevron.setAlphaF(chevron.alphaF() * chevronOpacity(m_hovering));
    VLDesign::VLWebIcon::paint(p, VLDesign::WebIcons::chevronDown, QRectF(x, midY - kChevron / 2, kChevron, kChevron),
                               2.4, chevron);
    VLDesign::FocusRing::paint(p, this);
}

} // namespace velmo
