#pragma once
// The terminal's own segmented control: it takes the full width offered and
// shares it out equally among its segments (a title that does not fit its
// share keeps its width and the others share the rest). Titles are system
// 11.5, semibold when selected, with 6 above and below; the selected segment
// is an accent pill (radius 4) with white text on a surfaceRaised track of
// radius 5 with 2 of padding. A click anywhere in a segment chooses it.
#include "design/detail/SegmentedControl.h"

namespace VLDesign {

class WebSegmented : public detail::SegmentedControl {
    Q_OBJECT
public:
    static constexpr int trackPadding = 2;
    static constexpr int verticalPadding = 6;

    WebSegmented(const Options& options, const QVariant& selection, QWidget* parent = nullptr);

    QRectF segmentRect(int index) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void optionsChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Width of each title in the wider of its two weights.
    QList<qreal> titleWidths() const;
    static int segmentHeight();
};

} // namespace VLDesign
