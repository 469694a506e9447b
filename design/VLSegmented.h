#pragma once
// The design system's compact segmented control: text segments (system 11
// bold, 10 each side, 22 high) 2 apart on a borderSoft track of radius 6 with
// 2 of padding; the selected one is an accent pill (radius 4) with white
// text. It keeps its natural width in any parent. No hover look, no animation.
#include "design/detail/SegmentedControl.h"

namespace VLDesign {

class VLSegmented : public detail::SegmentedControl {
    Q_OBJECT
public:
    static constexpr int segmentHeight = 22;
    static constexpr int trackPadding = 2;
    static constexpr int spacing = 2;
    static constexpr int titlePadding = 10;

    VLSegmented(const Options& options, const QVariant& selection, QWidget* parent = nullptr);

    QRectF segmentRect(int index) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void optionsChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutSegments();

    QList<QRectF> m_segments;
};

} // namespace VLDesign
