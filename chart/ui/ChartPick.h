#pragma once
// A price chosen by pointing at the chart: what the next click there picks.
#include <cstdint>

namespace velmo::chart {

struct ChartPick {
    enum class Kind { pendSL, pendTP, alert, pending };
    Kind kind = Kind::alert;
    std::int64_t orderId = 0; // pendSL and pendTP only

    static ChartPick pendSL(std::int64_t id) { return {Kind::pendSL, id}; }
    static ChartPick pendTP(std::int64_t id) { return {Kind::pendTP, id}; }
    static ChartPick alert() { return {Kind::alert, 0}; }
    static ChartPick pending() { return {Kind::pending, 0}; }

    bool carriesOrder() const { return kind == Kind::pendSL || kind == Kind::pendTP; }
    friend bool operator==(const ChartPick& a, const ChartPick& b)
    {
        return a.kind == b.kind && (!a.carriesOrder() || a.orderId == b.orderId);
    }
};

} // namespace velmo::chart
