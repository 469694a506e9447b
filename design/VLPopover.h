#pragma once
// The panel of a pop-up menu or small floating card: `width` wide, its
// content stacked 1 pt apart inside 5 pt of padding, on the panel colour with
// corner radius 16, a soft outline and a soft shadow (painted by its host,
// see detail::paintCardShadows). It opens, places and closes nothing itself.
#include "design/detail/SheetParts.h"

#include <QList>

namespace VLDesign {

class VLPopover : public detail::Card {
    Q_OBJECT
public:
    static constexpr qreal defaultWidth = 250;
    static constexpr int padding = 5;

    // Takes ownership of the content widgets.
    explicit VLPopover(qreal width, const QList<QWidget*>& content, QWidget* parent = nullptr);

    Shadow shadow() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace VLDesign
