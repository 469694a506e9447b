#pragma once
// The chart's requests to the account: a dragged stop loss, take profit or
// ladder level, a moved pending order or alert, a picked pending-order level.
// Each looks up the current record, sends, installs the returned account state
// and reports a failure in the chart's notice for three seconds.
#include "chart/model/ChartViewModel.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace velmo {
class TerminalModel;
struct Candle;
} // namespace velmo

namespace velmo::chart {

// p rounded to `digits` decimals, halves away from zero.
double roundPrice(double p, int digits);
// The bar readout: "O: …  H: …  L: …  C: …" and "  V: …" when there is volume.
QString readoutLine(const Candle& candle, int digits);

class ChartCommits : public QObject {
    Q_OBJECT
public:
    ChartCommits(TerminalModel& model, ChartViewModel& chart, QObject* parent = nullptr);

    void setDigits(int digits) { m_digits = digits; }
    int digits() const { return m_digits; }

    void commitLevel(const ChartViewModel::LevelDrag& drag);
    void commitPendingMove(const ChartViewModel::AlertDrag& drag);
    void commitAlertMove(const ChartViewModel::AlertDrag& drag);
    void commitPendLevelSet(std::int64_t orderId, double price, bool isSL);

    // Shows `text` as the notice; it goes after the notice duration unless a
    // newer text replaced it.
    void flash(const QString& text);
    const std::optional<QString>& notice() const { return m_notice; }
    // Tests shorten the three seconds.
    void setNoticeDuration(std::chrono::milliseconds duration) { m_noticeDuration = duration; }

Q_SIGNALS:
    void noticeChanged();

private:
    TerminalModel& m_model;
    ChartViewModel& m_chart;
    int m_digits = 5;
    std::optional<QString> m_notice;
    std::chrono::milliseconds m_noticeDuration{3000};
};

} // namespace velmo::chart
