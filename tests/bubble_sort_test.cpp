#include "bubble_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct sort_case {
    const char *name;
    std::string word;
    std::string sorted;
    std::size_t passes;
    std::size_t comparisons;
    std::size_t exchanges;
};

const sort_case SORT_CASES[] = {
    {"empty", "", "", 0, 0, 0},
    {"single_letter", "q", "q", 0, 0, 0},
    {"pair_in_order", "ab", "ab", 1, 1, 0},
    {"pair_reversed", "ba", "ab", 1, 1, 1},
    {"already_sorted", "abc", "abc", 1, 2, 0},
    {"equal_letters_never_exchanged", "aaa", "aaa", 1, 2, 0},
    {"three_reversed", "cba", "abc", 2, 3, 3},
    {"zebra", "zebra", "aberz", 4, 10, 8},
    {"banana", "banana", "aaabnn", 4, 14, 6},
    {"ten_reversed", "jihgfedcba", "abcdefghij", 9, 45, 45},
    {"one_pair_out_of_place", "abcdefghji", "abcdefghij", 2, 17, 1},
    // Bytes above 127 come after the letters, whatever the signedness of char.
    {"high_byte_after_letters", "\xe9z", "z\xe9", 1, 1, 1},
};

void PrintTo(const sort_case &c, std::ostream *out)
{
    *out << c.name;
}

class BubbleSort : public testing::TestWithParam<sort_case> {};

TEST_P(BubbleSort, SortsWithExpectedWork)
{
    const sort_case &c = GetParam();
    std::string word = c.word;
    bubble_sort_counts counts = bubble_sort_counted(word.data(), word.size());
    EXPECT_EQ(word, c.sorted);
    EXPECT_EQ(counts.passes, c.passes);
    EXPECT_EQ(counts.comparisons, c.comparisons);
    EXPECT_EQ(counts.exchanges, c.exchanges);
}

TEST_P(BubbleSort, PlainCallSortsTheSame)
{
    const sort_case &c = GetParam();
    std::string word = c.word;
    bubble_sort(word.data(), word.size());
    EXPECT_EQ(word, c.sorted);
}

INSTANTIATE_TEST_SUITE_P(Words, BubbleSort, testing::ValuesIn(SORT_CASES),
                         [](const testing::TestParamInfo<sort_case> &info) {
                             return std::string(info.param.name);
                         });

std::size_t count_inversions(const std::string &word)
{
    std::size_t inversions = 0;
    for (std::size_t i = 0; i < word.size(); i++)
        for (std::size_t j = i + 1; j < word.size(); j++)
            if (static_cast<unsigned char>(word[j]) < static_cast<unsigned char>(word[i]))
                inversions++;
    return inversions;
}

// Random words of every byte: the result is std::sort's, every exchange undoes exactly one
// inversion, and each pass is one comparison shorter than the last.
TEST(BubbleSortRandom, MatchesStdSortAndBoundsItsWork)
{
    std::mt19937 generator(20261216);
    std::uniform_int_distribution<int> length_of(0, 16);
    std::uniform_int_distribution<int> byte_of(0, 255);
    for (int round = 0; round < 20000; round++) {
        std::string word(static_cast<std::size_t>(length_of(generator)), '\0');
        for (char &c : word)
            c = static_cast<char>(byte_of(generator));
        SCOPED_TRACE(testing::PrintToString(word));

        std::string expected = word;
        std::sort(expected.begin(), expected.end(), [](char a, char b) {
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
        });
        std::size_t inversions = count_inversions(word);
        std::size_t n = word.size();

        bubble_sort_counts counts = bubble_sort_counted(word.data(), n);
        ASSERT_EQ(word, expected);
        ASSERT_EQ(counts.exchanges, inversions);
        ASSERT_LE(counts.passes, n > 0 ? n - 1 : 0);
        std::size_t comparisons = 0;
        for (std::size_t pass = 0; pass < counts.passes; pass++)
            comparisons += n - 1 - pass;
        ASSERT_EQ(counts.comparisons, comparisons);
        ASSERT_LE(counts.comparisons, n * (n > 0 ? n - 1 : 0) / 2);
    }
}

// The sort as it is taught: one exchange at a time, each pass one place shorter, ended by a
// pass that exchanges nothing. The library works two passes at once; it must do exactly this.
bubble_sort_counts textbook_sort(std::string &word)
{
    bubble_sort_counts counts{0, 0, 0};
    bool exchanged = true;
    for (std::size_t bound = word.size(); exchanged && bound > 1; bound--) {
        exchanged = false;
        counts.passes++;
        for (std::size_t i = 0; i + 1 < bound; i++) {
            counts.comparisons++;
            if (static_cast<unsigned char>(word[i + 1]) < static_cast<unsigned char>(word[i])) {
                std::swap(word[i], word[i + 1]);
                counts.exchanges++;
                exchanged = true;
            }
        }
    }
    return counts;
}

// Words of every length up to 24 over alphabets of 2, 3 and 256 bytes, so that runs of equal
// bytes, and sorts that stop after an odd or an even number of passes, all come up.
TEST(BubbleSortRandom, WorksPassForPassAsTheTextbookSort)
{
    std::mt19937 generator(1216);
    for (int alphabet : {2, 3, 256}) {
        std::uniform_int_distribution<int> byte_of(0, alphabet - 1);
        for (std::size_t length = 0; length <= 24; length++) {
            for (int round = 0; round < 500; round++) {
                std::string word(length, '\0');
                for (char &c : word)
                    c = static_cast<char>(alphabet == 256 ? byte_of(generator)
                                                          : 'a' + byte_of(generator));
                SCOPED_TRACE(testing::PrintToString(word));
                std::string expected = word;
                bubble_sort_counts want = textbook_sort(expected);
                std::string plain = word;

                bubble_sort_counts got = bubble_sort_counted(word.data(), word.size());
                bubble_sort(plain.data(), plain.size());
                ASSERT_EQ(word, expected);
                ASSERT_EQ(plain, expected);
                ASSERT_EQ(got.passes, want.passes);
                ASSERT_EQ(got.comparisons, want.comparisons);
                ASSERT_EQ(got.exchanges, want.exchanges);
            }
        }
    }
}

} // namespace
