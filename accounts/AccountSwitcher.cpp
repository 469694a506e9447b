/*
 * Builds the account chip's pop-up and the small painted widgets it is made of. The constructor
 * lays out a raised account row (title, optional subtitle, badge, check mark, sign-out cross), a
 * divider slot and two HoverRow actions. The switcher paints its own rounded panel and the divider
 * line over that slot. Colours are kept as Palette getter pointers and read at each paint, so
 * every part follows the current palette. The cross and "Connect Another Account" both go through
 * signOut(), which calls the close callback before telling the model to sign out, and any hide
 * emits closed().
 */
#include "accounts/AccountSwitcher.h"

#include "accounts/AccountChip.h"
#include "accounts/AccountText.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/KeyboardRow.h"
#include "design/PaintedAccessible.h"
#include "design/PopupShape.h"
#include "design/RoundedRect.h"
#include "design/VLIcon.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

namespace {

// One radius serves both keepRoundedShape and the painted outline, so the window's shape and its
// drawn border agree.
constexpr qreal switcherRadius = 12;

using Role = const QColor& (VLDesign::Palette::*)() const;

// One line of text in a palette colour, cut at its end when narrow.
class LineText : public QWidget {
public:
    LineText(const QString& text, const QFont& font, Role colour) : m_text(text), m_font(font), m_colour(colour)
    {
        setObjectName(text);
        // A text to a screen reader, as it reads.
        VLDesign::exposePaintedItems(this, QAccessible::StaticText, [] { return QList<VLDesign::PaintedItem>(); });
        setAccessibleName(text);
        // Ignored horizontally so the layout may give it less than its text's width, and
        // paintEvent then elides the text to the width it got. The height is the font's line
        // height rounded up.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(QFontMetricsF(font).height())));
    }
    QSize sizeHint() const override
    {
        // The natural width is the unelided text's advance rounded up, so an advance of 83.2 gives
        // 84.
        return QSize(int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text))), height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen((VLDesign::Env::palette(this).*m_colour)());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    Role m_colour;
};

// An icon of our set in a palette colour, centred in a fixed frame.
class IconMark : public QWidget {
public:
    IconMark(VLDesign::VLIcon::Name name, QSize frame, qreal size, qreal weight, Role colour)
        : m_name(name), m_size(size), m_weight(weight), m_colour(colour)
    {
        setFixedSize(frame);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 16 by 16 frame with a 13-point icon puts the square at 1.5, 1.5.
        QRectF square(0, 0, m_size, m_size);
        square.moveCenter(QRectF(rect()).center());
        VLDesign::VLIcon::paint(p, m_name, square, m_weight, (VLDesign::Env::palette(this).*m_colour)());
    }

private:
    VLDesign::VLIcon::Name m_name;
    qreal m_size;
    qreal m_weight;
    Role m_colour;
};

// The cross that signs the account out: its whole 18-point square is the hit area.
class CrossButton : public QAbstractButton {
public:
    CrossButton()
    {
        setFixedSize(18, 18);
        setToolTip(QStringLiteral("Sign out this account"));
        setCursor(Qt::PointingHandCursor);
        VLDesign::keyboardButton(this, toolTip(), 9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 10-point cross sits in the middle of the 18-point square, with 4 on each side.
        VLDesign::VLIcon::paint(p, VLDesign::VLIcon::Name::close, QRectF(4, 4, 10, 10), 1.8,
                                VLDesign::Env::palette(this).textTertiary());
        VLDesign::FocusRing::paint(p, this);
    }
};

// The account row's constant raised background.
class RaisedRow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // It uses the same 9-point radius and colour as HoverRow's hover fill, so the account row
        // looks like an action row that is always lit.
        p.fillPath(VLDesign::roundedRectPath(QRectF(rect()), 9), VLDesign::Env::palette(this).surfaceRaised());
    }
};

} // namespace

HoverRow::HoverRow(QWidget* content, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_action(std::move(action))
{
    // WA_Hover makes Qt repaint the row as the pointer enters and leaves, and the enter and leave
    // handlers set the m_hovering flag that paintEvent reads.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Clicks on the content's empty parts belong to the row.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void HoverRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void HoverRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Runs only on a left-button release that is still inside the row, so pressing and then
    // dragging off cancels the click. An empty action does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

void HoverRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The raised fill shows only under the pointer, and the focus ring is painted over it on every
    // paint.
    if (m_hovering)
        p.fillPath(VLDesign::roundedRectPath(QRectF(rect()), 9), VLDesign::Env::palette(this).surfaceRaised());
    VLDesign::FocusRing::paint(p, this);
}

AccountSwitcher::AccountSwitcher(TerminalModel& model, const Session& session, std::function<void()> onSettings,
                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_model(model), m_session(session),
      m_onSettings(std::move(onSettings)), m_onClose(std::move(onClose))
{
    // The window flags make it a frameless pop-up that Qt closes on a click outside, which hides
    // it and so emits closed().
    setObjectName(QStringLiteral("AccountSwitcher"));
    VLDesign::keepRoundedShape(this, switcherRadius);
    setFixedWidth(switcherWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);

    // The account row.
    m_row = new RaisedRow;
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(9, 8, 9, 8);
    row->setSpacing(9);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new LineText(switcherTitle(session), VLDesign::Font::system(12, QFont::Bold),
                                  &VLDesign::Palette::text));
    // The subtitle line is left out when broker and server names are both empty, so the title
    // stands alone.
    if (const QString sub = subtitle(); !sub.isEmpty())
        texts->addWidget(new LineText(sub, VLDesign::Font::system(10.5), &VLDesign::Palette::muted));
    row->addLayout(texts, 1);
    row->addWidget(new AccountTypeBadge(isDemoServer(session.serverType)));
    // The check marks the current account, in the palette's up colour.
    row->addWidget(new IconMark(VLDesign::VLIcon::Name::check, QSize(12, 12), 12, 2.2, &VLDesign::Palette::up));
    m_signOut = new CrossButton;
    connect(m_signOut, &QAbstractButton::clicked, this, [this] { signOut(); });
    row->addWidget(m_signOut);
    column->addWidget(m_row);

    // The divider.
    auto* divider = new QWidget;
    // This widget only reserves 9 points of height. paintEvent finds it by this object name and
    // draws the 1-point line in its middle: 4 + 1 + 4 = 9.
    divider->setFixedHeight(9);
    divider->setObjectName(QStringLiteral("divider"));
    column->addWidget(divider);

    // Builds one action row: a muted icon and a label in a content widget, wrapped in a HoverRow
    // for the pointer. keyboardRow receives the same `run`, together with the title and the
    // menu-item role.
    const auto action = [](const QString& title, VLDesign::VLIcon::Name icon, const std::function<void()>& run) {
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(9, 8, 9, 8);
        line->setSpacing(8);
        line->addWidget(new IconMark(icon, QSize(16, 16), 13, 1.8, &VLDesign::Palette::muted));
        line->addWidget(new LineText(title, VLDesign::Font::system(12, QFont::DemiBold),
                                     &VLDesign::Palette::textSecondary), 1);
        auto* hoverRow = new HoverRow(content, run);
        VLDesign::keyboardRow(hoverRow, QAccessible::MenuItem, title, 9, run);
        return hoverRow;
    };
    // This takes the same path as the cross: first the close callback, then the model's sign-out.
    m_connect = action(QStringLiteral("Connect Another Account"), VLDesign::VLIcon::Name::plus, [this] { signOut(); });
    // If the settings callback is unset, the row does nothing.
    m_settings = action(QStringLiteral("Account Settings"), VLDesign::VLIcon::Name::settings, [this] {
        if (m_onSettings)
            m_onSettings();
    });
    column->addWidget(m_connect);
    column->addWidget(m_settings);
    VLDesign::arrowsMoveAmong({m_signOut, m_connect, m_settings});
}

void AccountSwitcher::focusFirst()
{
    // The cross and "Connect Another Account" both sign out at once: a
    // Return pressed twice must not end the session. Only the keys come in
    // this way, so the ring shows.
    VLDesign::FocusRing::focusByKeys(m_settings);
}

void AccountSwitcher::keyPressEvent(QKeyEvent* event)
{
    // With nothing in it focused yet, the arrows enter it on the harmless row.
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        // Up and Down both land on the settings row here, whichever of them was pressed.
        focusFirst();
        return;
    }
    // Every other key gets the default handling, and for a pop-up that closes it on Escape.
    QWidget::keyPressEvent(event);
}

QString AccountSwitcher::subtitle() const { return switcherSubtitle(m_session); }

void AccountSwitcher::signOut()
{
    // The model is taken into a local before the callback, so the sign-out below reaches it
    // without touching this object.
    TerminalModel& model = m_model;
    // Closing the pop-up may delete this switcher: nothing of it is used after.
    if (m_onClose)
        m_onClose();
    model.signOut();
}

void AccountSwitcher::showBelow(QWidget* anchor)
{
    // The pop-up is sized to its content before it is placed, so its height is final when it
    // appears. It then sits 4 points under the anchor's bottom edge, at the anchor's x 0.
    adjustSize();
    move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    show();
}

void AccountSwitcher::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Emitted on every hide, whatever hid the pop-up.
    Q_EMIT closed();
}

void AccountSwitcher::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a point so the 1-point border pen falls inside the widget instead of being cut
    // at its edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath outline = VLDesign::roundedRectPath(box, switcherRadius);
    p.fillPath(outline, palette.panel());
    p.setPen(QPen(palette.borderSoft(), 1));
    p.drawPath(outline);
    // The divider: 1 point high, inset 6 left and right, 4 above and below.
    if (const QWidget* divider = findChild<QWidget*>(QStringLiteral("divider")))
        p.fillRect(QRectF(divider->x() + 6, divider->y() + 4, divider->width() - 12, 1), palette.border());
}

} // namespace velmo
