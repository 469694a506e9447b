#pragma once
// Draws a ToastCenter's current toast as a capsule at the bottom centre of
// the area it covers (its parent, whose size it follows): bold white text on
// the accent colour (info) or the down colour (error), 18 pt in from the
// sides and 11 pt from top and bottom, 24 pt above the bottom edge, with a
// soft shadow. A toast slides up from the bottom and fades in, and leaves the
// same way (Motion::sheet()); a toast replacing another takes its place at
// once. The layer never takes a click: everything passes to what lies below.
// Its accessible name is the toast's text, and each new toast is announced.
#include "design/VLToast.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace VLDesign {

class ToastCenter;

class VLToastLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 18;
    static constexpr int verticalPadding = 11;
    static constexpr int bottomGap = 24;

    // Not owning `center`. With a parent, the layer covers it.
    explicit VLToastLayer(ToastCenter* center, QWidget* parent = nullptr);

    // The toast drawn now (while one leaves, the leaving one); none when idle.
    const std::optional<VLToast>& shownToast() const { return m_shown; }
    // The capsule's rectangle at rest; empty when no toast is drawn.
    QRectF capsuleRect() const;
    // 0 hidden … 1 fully in.
    qreal presence() const { return m_presence; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void animateTo(qreal target);

    QPointer<ToastCenter> m_center;
    std::optional<VLToast> m_shown;
    qreal m_presence = 0;
    QVariantAnimation* m_animation;
};

} // namespace VLDesign
