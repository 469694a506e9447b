#pragma once

#include <cstddef>
#include <string_view>

namespace vesk::vm {

class WorkMeter;

// Finds a needle in texts in time linear in both: two-way string matching (Crochemore and
// Perrin), which needs no table and compares at most 2n + m bytes, where a plain search
// compares the needle afresh at each position, n × m in the worst case. The work is
// charged to the run's clock as it goes (charge_work).
class TextSearch {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    // Keeps a view of the needle: it must outlive the search.
    explicit TextSearch(std::string_view needle);

    // The byte offset of the first occurrence at or after `from`; npos when there is none.
    // The empty needle occurs at `from` when that is within the text.
    std::size_t find(std::string_view text, std::size_t from = 0) const;
    // Whether the run's time ran out during a search: its answers since are npos, and the
    // run ends with its error (the overrun is noted).
    bool stopped() const { return m_stopped; }

private:
    std::size_t findFrom(std::string_view text, std::size_t from, WorkMeter& meter) const;

    std::string_view m_needle;
    // The critical factorization: the needle's left part is [0, m_split). When the left
    // part recurs one period of the right part on, the whole needle has that period
    // (m_periodic) and m_shift is it; otherwise m_shift moves the needle past its longer part.
    std::size_t m_split = 0;
    std::size_t m_shift = 1;
    bool m_periodic = false;
    mutable bool m_stopped = false;
};

}  // namespace vesk::vm
