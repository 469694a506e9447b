#include "design/PopupShape.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

#ifdef VELMO_HAS_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#endif

namespace VLDesign {

namespace {

std::optional<bool>& assumed()
{
    static std::optional<bool> translucent;
    return translucent;
}

#ifdef VELMO_HAS_XCB
// An X display composes see-through windows while a compositing manager owns
// the screen's _NET_WM_CM_Sn selection.
bool x11Compositing()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    // Asked for every pop-up as it is made: the selection's name is looked
    // up once it exists (a compositing manager makes it when it starts).
    static xcb_atom_t selection = XCB_ATOM_NONE;
    if (selection == XCB_ATOM_NONE) {
        int screen = 0;
        if (const char* display = std::getenv("DISPLAY")) {
            // ":0.1" names screen 1.
            const QByteArray name(display);
            const int dot = name.lastIndexOf('.');
            if (dot > name.lastIndexOf(':'))
                screen = name.mid(dot + 1).toInt();
        }
        const QByteArray atomName = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(atomName.size()), atomName.constData()), nullptr);
        if (!atom)
            return true;
        selection = atom->atom;
        std::free(atom);
        if (selection == XCB_ATOM_NONE)
            return false;
    }
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}
#endif

class ShapeKeeper : public QObject {
public:
    ShapeKeeper(QWidget* popup, qreal radius, CardFill fill) : QObject(popup), m_radius(radius), m_fill(fill)
    {
        popup->installEventFilter(this);
    }

    void apply(QWidget* popup)
    {
        if (popup->testAttribute(Qt::WA_TranslucentBackground)) {
            popup->clearMask();
            return;
        }
        // The card's anti-aliased edge blends into the card's colour rather
        // than into black; the mask cuts away what lies outside the card.
        const QColor card = cardColour(m_fill, Env::palette(popup));
        if (popup->palette().color(QPalette::Window) != card) {
            QPalette background = popup->palette();
            background.setColor(QPalette::Window, card);
            popup->setPalette(background);
        }
        popup->setMask(roundedWindowRegion(popup->size(), m_radius));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    qreal m_radius;
    CardFill m_fill;
};

} // namespace

QColor cardColour(CardFill fill, const Palette& palette) { return fill ? fill(palette) : palette.panel(); }

QRegion roundedWindowRegion(QSize size, qreal radius)
{
    const QPainterPath shape = roundedRectPath(QRectF(QPointF(0, 0), QSizeF(size)), radius);
    return QRegion(shape.toFillPolygon().toPolygon());
}

bool windowsCanBeTranslucent()
{
    if (assumed())
        return *assumed();
#ifdef VELMO_HAS_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11Compositing();
#endif
    return true;
}

void keepRoundedShape(QWidget* popup, qreal radius, CardFill fill)
{
    static constexpr const char* kept = "velmoRoundedShape";
    if (popup->property(kept).toBool())
        return;
    popup->setProperty(kept, true);
    // Decided once, before the window is made: its pixel format follows.
    popup->setAttribute(Qt::WA_TranslucentBackground, windowsCanBeTranslucent());
    (new ShapeKeeper(popup, radius, fill))->apply(popup);
}

void assumeTranslucentWindows(std::optional<bool> translucent) { assumed() = translucent; }

} // namespace VLDesign
