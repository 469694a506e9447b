#pragma once
// The instance journal as one painted list: each line is laid out with
// VLJournalLine's geometry, heights are kept per width, and a paint draws
// only the lines that cross the viewport (found by binary search), so a
// 400-line journal scrolls at the cost of the screenful shown.
#include "core/BotRecords.h"

#include "design/VLJournalLine.h"

#include <QAbstractScrollArea>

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

    std::vector<Row> m_rows;
    std::vector<int> m_tops; // row tops from the content's top, one past the last row at the end
    int m_laidOutWidth = -1;
};

} // namespace velmo
