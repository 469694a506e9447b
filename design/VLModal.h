#pragma once
// The frame of the modal sheets: a card `width` wide on the opaque sheet
// colour (corner radius 20, deep shadow) with a one-line title and a round
// close button on top, the body in a scroll area in the middle (up to 560 pt
// tall; taller bodies scroll while title and footer stay put) and, when there
// is a footer, a row of actions along the bottom: each at the leading edge,
// at the trailing edge, or across the full width. Everything inside is in
// the sheet look (Env::inSheet). The modal never closes itself: the close
// button calls `onClose` and the caller dismisses (VLScrim::present/dismiss).
// Escape and Return do nothing in it.
#include "design/detail/SheetParts.h"

#include <QList>

class QHBoxLayout;
#include <functional>

namespace VLDesign {

class VLScroll;

// Where a footer widget stands in the footer row.
enum class FooterPlacement {
    trailing,  // after the flexible space, at the right
    leading,   // before the flexible space, at the left
    fullWidth, // takes the row's width (with any others, an equal share)
};

struct FooterItem {
    FooterItem(QWidget* widget, FooterPlacement placement = FooterPlacement::trailing)
        : widget(widget), placement(placement)
    {
    }
    QWidget* widget;
    FooterPlacement placement;
};

class VLModal : public detail::Card {
    Q_OBJECT
public:
    static constexpr int maximumBodyHeight = 560;
    static constexpr int titleSize = 19;

    // Takes ownership of the body and footer widgets. The body's widgets stand
    // 12 pt apart at the left (widgets that grow take the full width). The
    // footer's stand 10 pt apart in the given order: leading ones, a flexible
    // space, trailing ones; a full-width one leaves no space to flex. No
    // footer widgets: no footer row.
    VLModal(const QString& title, qreal width, std::function<void()> onClose, const QList<QWidget*>& content,
            const QList<FooterItem>& footer = {}, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    Shadow shadow() const override;
    // At the card's own width: wrapped texts in the body count the lines they
    // take there, not at some narrower width the body has before it is laid out.
    QSize sizeHint() const override;

    QWidget* titleRow() const { return m_titleRow; }
    QAbstractButton* closeButton() const { return m_close; }
    // The body's scroll container and the body inside it.
    VLScroll* scroll() const { return m_scroll; }
    QWidget* body() const { return m_body; }
    // Scrolls the body so that `widget` (inside it), with `marginPx` below,
    // is in view; a line just shown is measured at its new place.
    void revealInBody(QWidget* widget, int marginPx);
    QWidget* footerRow() const { return m_footerRow; }
    // Puts the footer's controls after the body's in the Tab order: widgets made
    // later join the order's end, after the footer. Done when the sheet is first
    // shown; a sheet that refills its body afterwards calls it again.
    void orderKeys();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static void layOutFooter(QHBoxLayout* row, const QList<FooterItem>& footer);

    QString m_title;
    std::function<void()> m_onClose;
    QWidget* m_titleRow;
    QAbstractButton* m_close;
    QWidget* m_body;
    VLScroll* m_scroll;
    QWidget* m_footerRow = nullptr;
    bool m_ordered = false;
};

} // namespace VLDesign
