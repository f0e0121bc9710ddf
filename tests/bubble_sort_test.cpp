#include "bubble_sort.h"
// Not installed: the fast form that bubble_sort runs, taken from the library's sources so that
// it can be held against the textbook form pass for pass.
#include "../src/bubble_sort_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

bool byte_less(char a, char b)
{
    return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
}

// A watched sort replayed as it goes, as a caller that draws it would: each step is held to the
// rules of the sort as it is taught and made again on a copy, which must always match the
// characters being sorted.
struct replay {
    std::string sorted;   // what bubble_sort_watched sorted
    std::string replayed; // the steps made on a copy of the word
    std::vector<std::string> after_pass;
    std::vector<std::size_t> exchanges_of_pass;
    bubble_sort_counts counts;
    std::size_t position; // the next comparison expected, in the pass under way
    std::size_t pass_exchanges;
    bool over;         // the steps so far ended the sort
    std::string fault; // the first step that broke the rules
};

std::string describe(const bubble_sort_step &step)
{
    return std::string(step.kind == BUBBLE_SORT_COMPARISON ? "comparison" : "pass end") +
           " pass=" + std::to_string(step.pass) + " bound=" + std::to_string(step.bound) +
           " first=" + std::to_string(step.first) + " second=" + std::to_string(step.second) +
           " exchanged=" + std::to_string(step.exchanged);
}

std::string check_step(replay &r, const bubble_sort_step &step)
{
    std::size_t length = r.replayed.size();
    std::size_t pass = r.counts.passes;
    if (r.over)
        return "a step after the sort was over";
    if (step.pass != pass || step.bound != length - 1 - pass)
        return "not in pass " + std::to_string(pass) + " of bound " +
               std::to_string(length - 1 - pass);
    if (step.kind == BUBBLE_SORT_COMPARISON) {
        if (step.first != r.position || step.second != step.first + 1 || step.second > step.bound)
            return "expected the comparison of " + std::to_string(r.position) + " and " +
                   std::to_string(r.position + 1);
        char &first = r.replayed[step.first];
        char &second = r.replayed[step.second];
        if (step.exchanged != byte_less(second, first))
            return step.exchanged ? "exchanged neighbours in order"
                                  : "left neighbours out of order";
        if (step.exchanged) {
            std::swap(first, second);
            r.counts.exchanges++;
            r.pass_exchanges++;
        }
        r.counts.comparisons++;
        r.position++;
    } else if (step.kind == BUBBLE_SORT_PASS_END) {
        if (r.position != step.bound || step.first != 0 || step.second != step.bound)
            return "the pass ended after " + std::to_string(r.position) + " comparisons";
        if (step.exchanged != (r.pass_exchanges > 0))
            return "the pass made " + std::to_string(r.pass_exchanges) + " exchanges";
        r.after_pass.push_back(r.replayed);
        r.exchanges_of_pass.push_back(r.pass_exchanges);
        r.counts.passes++;
        r.position = 0;
        r.pass_exchanges = 0;
        r.over = !step.exchanged || step.bound == 1;
    } else {
        return "a step of no kind";
    }
    if (r.sorted != r.replayed)
        return "the characters are not as the step left them: " + r.sorted;
    return "";
}

void replay_step(void *context, const bubble_sort_step *step)
{
    replay &r = *static_cast<replay *>(context);
    if (!r.fault.empty())
        return;
    std::string fault = check_step(r, *step);
    if (!fault.empty())
        r.fault = describe(*step) + ": " + fault;
}

replay watch(const std::string &word)
{
    replay r{word, word, {}, {}, {0, 0, 0}, 0, 0, word.size() < 2, ""};
    bubble_sort_watched(r.sorted.data(), r.sorted.size(), replay_step, &r);
    if (r.fault.empty() && !r.over)
        r.fault = "the sort stopped before a pass without exchange or the last pass";
    return r;
}

// What the fast form tells of its passes: each one's exchanges, and the characters after it
// where they stand as it left them (empty where they do not).
struct fast_passes {
    std::string word;
    std::vector<std::size_t> exchanges;
    std::vector<std::string> after_pass;
};

void record_fast_pass(void *context, std::size_t exchanges, bool stored)
{
    fast_passes &f = *static_cast<fast_passes *>(context);
    f.exchanges.push_back(exchanges);
    f.after_pass.push_back(stored ? f.word : std::string());
}

// Every form of the sort on one word, held against the watched textbook form and std::sort:
// empty if all agree, else the first disagreement.
std::string disagreement(const std::string &word)
{
    replay r = watch(word);
    if (!r.fault.empty())
        return r.fault;
    std::string expected = word;
    std::stable_sort(expected.begin(), expected.end(), byte_less);
    if (r.sorted != expected)
        return "bubble_sort_watched gave " + r.sorted;

    std::string plain = word;
    bubble_sort(plain.data(), plain.size());
    if (plain != r.sorted)
        return "bubble_sort gave " + plain;
    std::string counted = word;
    bubble_sort_counts counts = bubble_sort_counted(counted.data(), counted.size());
    if (counted != r.sorted)
        return "bubble_sort_counted gave " + counted;
    if (counts.passes != r.counts.passes || counts.comparisons != r.counts.comparisons ||
        counts.exchanges != r.counts.exchanges)
        return "bubble_sort_counted counted " + std::to_string(counts.passes) + " passes, " +
               std::to_string(counts.comparisons) + " comparisons, " +
               std::to_string(counts.exchanges) + " exchanges; the steps " +
               std::to_string(r.counts.passes) + ", " + std::to_string(r.counts.comparisons) +
               ", " + std::to_string(r.counts.exchanges);

    fast_passes fast{word, {}, {}};
    bubble_sort_fast::sort(fast.word.data(), fast.word.size(), record_fast_pass, &fast);
    if (fast.exchanges.size() != r.counts.passes)
        return "the fast form made " + std::to_string(fast.exchanges.size()) + " passes";
    for (std::size_t pass = 0; pass < r.counts.passes; pass++) {
        if (fast.exchanges[pass] != r.exchanges_of_pass[pass])
            return "the fast form's pass " + std::to_string(pass) + " made " +
                   std::to_string(fast.exchanges[pass]) + " exchanges";
        if (!fast.after_pass[pass].empty() && fast.after_pass[pass] != r.after_pass[pass])
            return "the fast form's pass " + std::to_string(pass) + " left " +
                   fast.after_pass[pass];
    }
    // Where the two passes that it makes at once both count, the second's word is stored.
    if (r.counts.passes > 0 && fast.after_pass.back().empty())
        return "the fast form's last pass was not stored";
    return "";
}

// The words that show the sort's rules, each with the characters after every pass and the
// exchanges of each pass: the passes, the result and the exchanges follow from them.
struct sort_case {
    const char *name;
    std::string word;
    std::vector<std::string> after_pass;
    std::vector<std::size_t> exchanges_of_pass;
    std::size_t comparisons;
};

const sort_case SORT_CASES[] = {
    {"empty", "", {}, {}, 0},
    {"single_letter_no_pass", "q", {}, {}, 0},
    {"pair_in_order", "ab", {"ab"}, {0}, 1},
    {"pair_reversed", "ba", {"ab"}, {1}, 1},
    {"already_sorted", "abc", {"abc"}, {0}, 2},
    {"equal_letters_never_exchanged", "aaa", {"aaa"}, {0}, 2},
    {"equal_letters_keep_their_order", "bab", {"abb", "abb"}, {1, 0}, 3},
    // The bound reaches 0 after a pass that exchanged.
    {"three_reversed", "cba", {"bac", "abc"}, {2, 1}, 3},
    {"zebra", "zebra", {"ebraz", "bearz", "baerz", "aberz"}, {4, 2, 1, 1}, 10},
    {"banana", "banana", {"abanan", "aabann", "aaabnn", "aaabnn"}, {3, 2, 1, 0}, 14},
    {"ten_reversed",
     "jihgfedcba",
     {"ihgfedcbaj", "hgfedcbaij", "gfedcbahij", "fedcbaghij", "edcbafghij", "dcbaefghij",
      "cbadefghij", "bacdefghij", "abcdefghij"},
     {9, 8, 7, 6, 5, 4, 3, 2, 1},
     45},
    {"one_pair_out_of_place", "abcdefghji", {"abcdefghij", "abcdefghij"}, {1, 0}, 17},
    // Bytes above 127 come after the letters, whatever the signedness of char.
    {"high_byte_after_letters", "\xe9z", {"z\xe9"}, {1}, 1},
};

void PrintTo(const sort_case &c, std::ostream *out)
{
    *out << c.name;
}

class BubbleSort : public testing::TestWithParam<sort_case> {};

TEST_P(BubbleSort, StepsPassByPass)
{
    const sort_case &c = GetParam();
    replay r = watch(c.word);
    ASSERT_EQ(r.fault, "");
    EXPECT_EQ(r.after_pass, c.after_pass);
    EXPECT_EQ(r.exchanges_of_pass, c.exchanges_of_pass);
    EXPECT_EQ(r.counts.comparisons, c.comparisons);
    EXPECT_EQ(r.sorted, c.after_pass.empty() ? c.word : c.after_pass.back());
}

TEST_P(BubbleSort, EveryFormAgrees)
{
    EXPECT_EQ(disagreement(GetParam().word), "");
}

TEST_P(BubbleSort, CountsItsWork)
{
    const sort_case &c = GetParam();
    std::string word = c.word;
    bubble_sort_counts counts = bubble_sort_counted(word.data(), word.size());
    std::size_t exchanges = 0;
    for (std::size_t made : c.exchanges_of_pass)
        exchanges += made;
    EXPECT_EQ(word, c.after_pass.empty() ? c.word : c.after_pass.back());
    EXPECT_EQ(counts.passes, c.after_pass.size());
    EXPECT_EQ(counts.comparisons, c.comparisons);
    EXPECT_EQ(counts.exchanges, exchanges);
}

INSTANTIATE_TEST_SUITE_P(Words, BubbleSort, testing::ValuesIn(SORT_CASES),
                         [](const testing::TestParamInfo<sort_case> &info) {
                             return std::string(info.param.name);
                         });

// A sort without a watcher still sorts.
TEST(BubbleSortWatched, SortsWithoutAWatcher)
{
    char word[] = "zebra";
    bubble_sort_watched(word, 5, nullptr, nullptr);
    EXPECT_STREQ(word, "aberz");
}

// Every word of 1 to 10 letters over a, b and c, repeats and all: 88,572 words, among them
// every order that three letters can take in a word the program accepts.
TEST(BubbleSortEveryWord, EveryFormAgreesOverThreeLetters)
{
    std::size_t words = 0;
    for (std::size_t length = 1; length <= 10; length++) {
        std::string word(length, 'a');
        for (;;) {
            ASSERT_EQ(disagreement(word), "") << word;
            words++;
            std::size_t i = 0;
            while (i < length && word[i] == 'c')
                word[i++] = 'a';
            if (i == length)
                break;
            word[i]++;
        }
    }
    EXPECT_EQ(words, 88572u);
}

// Random words of every length up to 40 over alphabets of 2, 3, 26 and 256 bytes, so that runs
// of equal bytes, sorts that stop after an odd or an even number of passes, and bytes above
// 127 all come up.
TEST(BubbleSortRandom, EveryFormAgreesOnWordsOfEveryLength)
{
    std::mt19937 generator(1216);
    for (int alphabet : {2, 3, 26, 256}) {
        std::uniform_int_distribution<int> byte_of(0, alphabet - 1);
        for (std::size_t length = 0; length <= 40; length++) {
            for (int round = 0; round < 200; round++) {
                std::string word(length, '\0');
                for (char &c : word)
                    c = static_cast<char>(alphabet == 256 ? byte_of(generator)
                                                          : 'a' + byte_of(generator));
                ASSERT_EQ(disagreement(word), "") << testing::PrintToString(word);
            }
        }
    }
}

std::size_t count_inversions(const std::string &word)
{
    std::size_t inversions = 0;
    for (std::size_t i = 0; i < word.size(); i++)
        for (std::size_t j = i + 1; j < word.size(); j++)
            if (byte_less(word[j], word[i]))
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
        std::sort(expected.begin(), expected.end(), byte_less);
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

} // namespace
