#pragma once
// A dimming layer with content on top: black at 0.35 over everything behind
// it (the same in light and dark), the content centred at its own size. A
// click on the dimmed area, outside the content, calls `onDismiss` when set;
// clicks on the content stay with the content. The scrim covers its parent
// and follows its size.
//
// Sheets are shown in the window this way: present() lays a scrim with the
// card over the window's content (above any sheet already shown there, so
// sheets stack), moves the keyboard focus into the card, keeps it inside the
// top sheet, and fades both in with Motion::sheet(); dismiss() fades the pair out and deletes them, giving
// the focus back. A dismissing scrim takes no more clicks, and a second
// dismiss does nothing. Content deleted from outside (a sheet that goes takes
// the sheets it presented with it) takes its scrim along at once.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace VLDesign {

class VLScrim : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`. With a parent, the scrim covers it.
    VLScrim(std::function<void()> onDismiss, QWidget* content, QWidget* parent = nullptr);
    ~VLScrim() override;

    // Null once the content was deleted from outside.
    QWidget* content() const { return m_content; }

    // Presents `card` over the content of `host` (usually a window). The
    // scrim's onDismiss is `onDimTap` (none: the dim area ignores clicks).
    static VLScrim* present(QWidget* host, QWidget* card, std::function<void()> onDimTap = {});
    // The scrims presented on `host`, bottom to top, without those dismissing.
    static QList<VLScrim*> presented(const QWidget* host);
    // The scrim presenting `card`; nullptr when it is not presented.
    static VLScrim* of(const QWidget* card);
    // Fades out and deletes the scrim of `card`; nothing when there is none.
    static void dismiss(QWidget* card);

    void dismiss();
    bool isDismissing() const { return m_dismissing; }
    // The content's place: centred, at its size (no larger than the scrim).
    // While the top edge is held, the content keeps the top it had when the
    // hold began (or the scrim last changed size) as its height changes,
    // moving up only as far as it must to stay inside the scrim.
    QRect contentGeometry() const;
    void setHoldsTopEdge(bool hold);

Q_SIGNALS:
    // After a fade in or out ends (at once while animations are off).
    void presentedChanged(bool shown);

protected:
    bool event(QEvent* event) override;
    // Tab and Shift+Tab go round the content's stops, never out of it nor
    // onto the card itself.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void placeContent();
    void fade(bool in);
    void contentGone();

    std::function<void()> m_onDismiss;
    QPointer<QWidget> m_content;
    QMetaObject::Connection m_contentGone;
    QPointer<QWidget> m_previousFocus;
    QVariantAnimation* m_fade = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    bool m_pressedOnDim = false;
    bool m_dismissing = false;
    bool m_holdsTopEdge = false;
    std::optional<int> m_heldTop;
};

} // namespace VLDesign
