#pragma once
// The instance journal as one painted list: each line is laid out with
// VLJournalLine's geometry, heights are kept per width, and a paint draws
// only the lines that cross the viewport (found by binary search), so a
// 400-line journal scrolls at the cost of the screenful shown.
//
// A bot may write many lines a second: a line already shown keeps its row and
// measured height when the lines are given again, so a new line costs its own
// layout only, and the view repaints at most once a frame.
#include "core/BotRecords.h"
#include "core/FrameTimer.h"

#include "design/VLJournalLine.h"

#include <QAbstractScrollArea>

#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class BotJournalView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int verticalInset = 4;

    struct Row {
        std::int64_t id = 0;
        QString time;
        VLDesign::VLJournalLine::Level level = VLDesign::VLJournalLine::Level::info;
        QString message;
    };
    static Row rowFor(const BotJournalLine& line);

    explicit BotJournalView(QWidget* parent = nullptr);
    ~BotJournalView() override;

    void setLines(const std::vector<BotJournalLine>& lines);
    const std::vector<Row>& rows() const { return m_rows; }
    // The rows a viewport `height` tall at scroll offset `offset` shows: [first, last).
    std::pair<std::size_t, std::size_t> visibleRange(int offset, int height) const;
    int contentHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    void applyEnvironment();

    std::vector<BotJournalLine> m_lines; // what each row was made from
    std::vector<Row> m_rows;
    // Per row at m_laidOutWidth; none until measured.
    std::vector<std::optional<VLDesign::VLJournalLine::Geometry>> m_geometry;
    std::vector<int> m_tops; // row tops from the content's top, one past the last row at the end
    int m_laidOutWidth = -1;
    std::unique_ptr<FrameTimer> m_repaint;
};

} // namespace velmo
