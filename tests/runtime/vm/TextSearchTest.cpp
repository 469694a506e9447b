#include "runtime/vm/TextSearch.h"

#include "CountingBudget.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vesk::vm::test {
namespace {

constexpr std::size_t npos = TextSearch::npos;

TEST(TextSearch, FindsTheFirstOccurrenceFromAPosition)
{
    const struct {
        std::string text;
        std::string needle;
        std::size_t from;
        std::size_t found;
    } rows[] = {
        {"abc", "", 0, 0},
        {"abc", "", 3, 3},
        {"abc", "", 4, npos},
        {"", "a", 0, npos},
        {"abc", "abcd", 0, npos},
        {"abc", "c", 0, 2},
        {"abc", "c", 3, npos},
        {"aaaa", "aa", 1, 1},
        {"aabaabaaab", "aaab", 0, 6},
        {"abababab", "abab", 1, 2},
        {"abaabaabaaba", "abaaba", 2, 3},
        {"xyxyxyxz", "xyxz", 0, 4},
        {"zzzyzzzyzzzz", "zzzz", 0, 8},
        {"ba\xff\x80" "ab", "\x80" "a", 0, 3},
        {"caé é", "é é", 0, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text + " / " + row.needle);
        EXPECT_EQ(TextSearch(row.needle).find(row.text, row.from), row.found);
    }
}

// Every needle of a few letters, periodic or not, against texts of the same letters: the
// answers of a plain search, from every starting position.
TEST(TextSearch, AgreesWithAPlainSearch)
{
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const int letters = 2 + round % 3;
        auto word = [&](std::size_t length) {
            std::string out;
            for (std::size_t i = 0; i < length; ++i)
                out += static_cast<char>('a' + random() % letters);
            return out;
        };
        const std::string needle = word(1 + random() % 12);
        // Often the needle repeated, so that long partial matches are common.
        std::string text = word(random() % 8);
        for (int copies = static_cast<int>(random() % 4); copies > 0; --copies)
            text += needle.substr(0, needle.size() - random() % 2) + word(random() % 3);
        const TextSearch search(needle);
        for (std::size_t from = 0; from <= text.size(); ++from)
            ASSERT_EQ(search.find(text, from), std::string_view(text).find(needle, from)) << text << " / " << needle;
    }
}

// A text of a million a's and a needle of half a million a's and a b: a plain search
// compares half a million bytes at each of half a million places. This one does some
// twice the text's length.
TEST(TextSearch, TheWorstCaseOfAPlainSearchTakesLinearWork)
{
    const std::string text(1'000'000, 'a');
    for (const std::string& needle : {std::string(500'000, 'a') + "b", "b" + std::string(500'000, 'a')}) {
        CountingBudget budget;
        EXPECT_EQ(TextSearch(needle).find(text), npos);
        EXPECT_LE(budget.work(), 4 * (text.size() + needle.size()));
    }
}

}  // namespace
}  // namespace vesk::vm::test
