#pragma once
// Pieces shared by the sheet cards (VLModal, VLConfirmSheet) and the popover:
// a card whose shadow its host paints, the round close button, and wrapped
// plain text measured and drawn the same way.
#include "design/Shadow.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

namespace VLDesign {

class Palette;

namespace detail {

// A rounded card. Its drop shadow reaches outside it, where a widget cannot
// paint, so whoever shows it (the scrim, a gallery row) paints the shadow
// first with paintCardShadows(). The card takes every click on it, so a click
// on its background never reaches what lies beneath.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(qreal cornerRadius, QWidget* parent = nullptr);

    qreal cornerRadius() const { return m_radius; }
    virtual Shadow shadow() const = 0;
    // Escape and Return do nothing inside the card and go no further.
    void setInertKeys(bool inert) { m_inertKeys = inert; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    qreal m_radius;
    bool m_inertKeys = false;
};

// Paints the shadows of the visible cards among `host`'s descendants, in
// `host`'s coordinates.
void paintCardShadows(QPainter& painter, const QWidget* host);

// The 30 pt round close button of the sheets: an "×" in the secondary text
// colour on the sheet tile disc with a 1 pt ring inside its edge. Only the
// disc takes clicks.
class CloseButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 30;
    explicit CloseButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_action;
};

// Plain text wrapped onto as many lines as it needs, never cut short. As wide
// as its longest line when there is room; its lines are aligned inside its
// own width. The colour is picked from the palette at each paint.
class WrappedText : public QWidget {
    Q_OBJECT
public:
    WrappedText(const QString& text, const QFont& font, std::function<QColor(const Palette&)> color,
                Qt::Alignment alignment = Qt::AlignLeft, qreal lineSpacing = 0, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // The height of the text laid out `width` wide.
    qreal textHeight(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal layOut(qreal width, QPainter* painter) const;

    QString m_text;
    QFont m_font;
    std::function<QColor(const Palette&)> m_color;
    Qt::Alignment m_alignment;
    qreal m_lineSpacing;
};

} // namespace detail
} // namespace VLDesign
