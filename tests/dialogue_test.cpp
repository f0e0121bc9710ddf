// The whole dialogue driven in-process: input that arrives in pieces of every size, output that
// the system takes a few bytes at a time, and the write calls that a long session costs.

#include "dialogue_texts.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t UNLIMITED = SIZE_MAX;

std::string_view input;
std::size_t input_position;
std::size_t read_size;
bool read_fails_at_end;

std::string output;
std::size_t write_size;
std::size_t write_calls;

std::ptrdiff_t read_pieces(char *buffer, std::size_t size)
{
    std::size_t count = std::min({size, read_size, input.size() - input_position});
    if (count == 0 && read_fails_at_end) {
        errno = EIO;
        return -1;
    }
    std::copy_n(input.data() + input_position, count, buffer);
    input_position += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t write_pieces(const char *bytes, std::size_t size)
{
    write_calls++;
    std::size_t count = std::min(size, write_size);
    output.append(bytes, count);
    return static_cast<std::ptrdiff_t>(count);
}

// Runs the dialogue on typed, read at most reads_of bytes at a time, its output taken at most
// writes_of bytes a write; returns what it wrote.
std::string play(std::string_view typed, std::size_t reads_of = UNLIMITED,
                 std::size_t writes_of = UNLIMITED, bool fails_at_end = false)
{
    input = typed;
    input_position = 0;
    read_size = reads_of;
    read_fails_at_end = fails_at_end;
    output.clear();
    write_size = writes_of;
    write_calls = 0;
    fake_read = read_pieces;
    fake_write = write_pieces;
    EXPECT_EQ(dialogue_main(), 0);
    return output;
}

std::string joined(std::initializer_list<std::string_view> texts)
{
    std::string all;
    for (std::string_view text : texts)
        all += text;
    return all;
}

// One cycle: the title screen, the refusals of the attempts before, then the accepted word.
std::string cycle(std::string_view letters, std::string_view refusals = "")
{
    return joined({TITLE, SUBTITLE, refusals, PROMPT, RESULT, letters, REPEAT_QUESTION});
}

std::string refused(std::initializer_list<std::string_view> messages)
{
    return joined({PROMPT}) + joined(messages);
}

std::string repeated(std::string_view text, std::size_t times)
{
    std::string all;
    for (std::size_t i = 0; i < times; i++)
        all += text;
    return all;
}

struct dialogue_case {
    const char *name;
    std::string typed;
    std::string expected;
};

const std::string LONG_X = repeated("x", 199);

const dialogue_case CASES[] = {
    {"two_cycles", "Zebra\ns\nab\nn\n", cycle("aberz") + cycle("ab") + joined({CLOSING})},
    {"letter_bounds_accepted", "AZaz\nn\n", cycle("aazz") + joined({CLOSING})},
    {"letter_bounds_refused", "@ [ ` { ab n",
     cycle("ab", repeated(refused({INVALID_CHARACTERS}), 4)) + joined({CLOSING})},
    {"bad_first_of_long_word", "1" + LONG_X + "\nab n",
     cycle("ab", refused({TOO_LONG, INVALID_CHARACTERS})) + joined({CLOSING})},
    {"bad_tenth", "xxxxxxxxx1\nab n",
     cycle("ab", refused({INVALID_CHARACTERS})) + joined({CLOSING})},
    {"bad_eleventh", "xxxxxxxxxx1\nab n",
     cycle("ab", refused({TOO_LONG, INVALID_CHARACTERS})) + joined({CLOSING})},
    {"bad_last_of_long_word", LONG_X + "!\nab n",
     cycle("ab", refused({TOO_LONG, INVALID_CHARACTERS})) + joined({CLOSING})},
    {"long_word_of_letters", LONG_X + " ab n",
     cycle("ab", refused({TOO_LONG})) + joined({CLOSING})},
    {"nul_and_high_bytes_in_words",
     std::string("ab\0cd \xe9 ", 8) + LONG_X + "\xff" + LONG_X + " ba n",
     cycle("ab", refused({INVALID_CHARACTERS}) + refused({INVALID_CHARACTERS}) +
                     refused({TOO_LONG, INVALID_CHARACTERS})) +
         joined({CLOSING})},
    {"long_runs_of_blanks",
     repeated(" \t\n\r\v\f", 50) + "Zebra" + repeated("\n", 130) + "s" + repeated(" ", 200) +
         "cba" + repeated("\r\n", 70) + "n",
     cycle("aberz") + cycle("abc") + joined({CLOSING})},
    {"word_cut_by_end", "Zebra", cycle("aberz") + joined({CLOSING})},
    {"end_after_refusal", "abc1  ",
     joined({TITLE, SUBTITLE}) + refused({INVALID_CHARACTERS}) + joined({PROMPT, CLOSING})},
};

void PrintTo(const dialogue_case &c, std::ostream *out)
{
    *out << c.name;
}

class DialogueInPieces : public testing::TestWithParam<dialogue_case> {};

// Every size of read from one byte up, so that every word, run of blanks and bad byte falls
// across a refill of the console's input somewhere.
TEST_P(DialogueInPieces, SameDialogueWhateverTheReads)
{
    const dialogue_case &c = GetParam();
    EXPECT_EQ(play(c.typed), c.expected);
    for (std::size_t size = 1; size <= 70; size++) {
        SCOPED_TRACE("reads of " + std::to_string(size) + " bytes");
        ASSERT_EQ(play(c.typed, size), c.expected);
    }
}

TEST_P(DialogueInPieces, SameDialogueWhateverTheWrites)
{
    const dialogue_case &c = GetParam();
    for (std::size_t size : {1, 2, 3, 7}) {
        SCOPED_TRACE("writes of " + std::to_string(size) + " bytes");
        ASSERT_EQ(play(c.typed, UNLIMITED, size), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueInPieces, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<dialogue_case> &info) {
                             return std::string(info.param.name);
                         });

// A long word or run of blanks is scanned by blocks: it must end at every place of a block, by
// every kind of blank, and a byte below ' ' that is no blank must not end it.
TEST(Dialogue, LongRunsEndAtEveryPlace)
{
    const std::string blanks = " \t\n\v\f\r";
    for (std::size_t length = 11; length <= 200; length++) {
        SCOPED_TRACE("a run of " + std::to_string(length));
        std::string word = repeated("x", length);
        char blank = blanks[length % blanks.size()];
        ASSERT_EQ(play(word + blank + "ab n"),
                  cycle("ab", refused({TOO_LONG})) + joined({CLOSING}));
        ASSERT_EQ(play(word + '\x1f' + "xx ab n"),
                  cycle("ab", refused({TOO_LONG, INVALID_CHARACTERS})) + joined({CLOSING}));
        ASSERT_EQ(play(repeated(std::string(1, blank), length) + "ab" + blank + "n"),
                  cycle("ab") + joined({CLOSING}));
        ASSERT_EQ(play(repeated(" ", length) + '\x1f' + repeated(" ", length) + "ab n"),
                  cycle("ab", refused({INVALID_CHARACTERS})) + joined({CLOSING}));
    }
}

TEST(Dialogue, LongSessionCostsAHandfulOfWrites)
{
    constexpr std::size_t CYCLES = 2001;
    std::string shown = play(repeated("Zebra\ns\n", CYCLES - 1) + "Zebra\nn\n");
    EXPECT_EQ(shown, repeated(cycle("aberz"), CYCLES) + joined({CLOSING}));
    // Output is held 128 KiB at a time: allow a write per 64 KiB, and one more before the read
    // that finds the end.
    EXPECT_LE(write_calls, shown.size() / (64 * 1024) + 2);
}

TEST(DialogueDeathTest, WriteThatTakesNothingFails)
{
    EXPECT_EXIT(play("Zebra\nn\n", UNLIMITED, 0), testing::ExitedWithCode(1),
                "^bubble-sort: .+\n$");
}

TEST(DialogueDeathTest, FailedReadEndsLikeTheEndOfInputThenFails)
{
    EXPECT_EXIT(play("Zebra\ns\n", UNLIMITED, UNLIMITED, true), testing::ExitedWithCode(1),
                "^bubble-sort: .+\n$");
}

} // namespace
