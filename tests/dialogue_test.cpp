// The whole dialogue driven in-process: input that arrives in pieces of every size, output that
// the system takes a few bytes at a time, and the write calls that a long session costs.

#include "dialogue_texts.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t UNLIMITED = SIZE_MAX;

std::string_view input;
std::size_t input_position;
// Letters handed over before the input, as many as a test wants.
std::uint64_t letters_first;
std::size_t read_size;
bool read_fails_at_end;

std::string output;
std::size_t write_size;
std::size_t write_calls;

std::ptrdiff_t read_pieces(char *buffer, std::size_t size)
{
    if (letters_first > 0) {
        std::size_t letters =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, letters_first));
        std::fill_n(buffer, letters, 'x');
        letters_first -= letters;
        return static_cast<std::ptrdiff_t>(letters);
    }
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
// The console scans long runs by blocks of this many bytes.
constexpr std::size_t BLOCK = 64;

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
    {"nul_first_in_a_word", std::string("\0ab ba n", 8),
     cycle("ab", refused({INVALID_CHARACTERS})) + joined({CLOSING})},
    // A run of letters that ends on the first byte of a block whose rest holds no blank, and a
    // block made wholly of the other kind.
    {"run_ends_first_in_a_block", repeated("x", BLOCK) + " " + repeated("y", BLOCK - 1) + " ab n",
     cycle("ab", refused({TOO_LONG}) + refused({TOO_LONG})) + joined({CLOSING})},
    {"block_wholly_of_blanks", repeated("x", BLOCK) + repeated(" ", BLOCK) + "ab n",
     cycle("ab", refused({TOO_LONG})) + joined({CLOSING})},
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

// Past the tenth character a byte is judged by the same rule as within the ten: the bytes just
// outside the letters add the Invalid message to the Too long one, the letters at the edges
// do not. Both a short rest and one long enough to be scanned by blocks.
TEST(Dialogue, BytesPastTheTenthAreJudgedAlike)
{
    for (std::string_view head : {std::string_view("xxxxxxxxxx"), std::string_view(LONG_X)}) {
        for (char outside : std::string_view("@[`{\x7f\x80")) {
            SCOPED_TRACE(std::string("after ") + std::to_string(head.size()) + ": " + outside);
            ASSERT_EQ(play(std::string(head) + outside + "\nab n"),
                      cycle("ab", refused({TOO_LONG, INVALID_CHARACTERS})) + joined({CLOSING}));
        }
        for (char letter : std::string_view("AZaz")) {
            SCOPED_TRACE(std::string("after ") + std::to_string(head.size()) + ": " + letter);
            ASSERT_EQ(play(std::string(head) + letter + "\nab n"),
                      cycle("ab", refused({TOO_LONG})) + joined({CLOSING}));
        }
    }
}

// A word or a run of blanks that fills the whole input buffer, read at once as from a file: the
// scan must stop at the buffer's end.
TEST(Dialogue, RunsThatFillTheInputBuffer)
{
    constexpr std::size_t BUFFER = 128 * 1024;
    EXPECT_EQ(play(repeated("x", BUFFER) + " ab n"),
              cycle("ab", refused({TOO_LONG})) + joined({CLOSING}));
    EXPECT_EQ(play(repeated(" ", BUFFER) + "ab n"), cycle("ab") + joined({CLOSING}));
    EXPECT_EQ(play(repeated("x", BUFFER)),
              joined({TITLE, SUBTITLE, PROMPT, TOO_LONG, PROMPT, CLOSING}));
}

// A word of 2^32 + 3 letters, the same block handed over again and again before the input
// proper. A length that wrapped on a 32-bit machine would take it for a word of three.
TEST(Dialogue, WordTooLongForSizeT)
{
    if (SIZE_MAX > UINT32_MAX)
        GTEST_SKIP() << "only a 32-bit size_t wraps at 2^32";
    letters_first = (std::uint64_t{1} << 32) + 3;
    EXPECT_EQ(play(" ab n"), cycle("ab", refused({TOO_LONG})) + joined({CLOSING}));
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
    // Nothing in errno tells of it, so the line must name the failure itself.
    errno = EINTR;
    EXPECT_EXIT(play("Zebra\nn\n", UNLIMITED, 0), testing::ExitedWithCode(1),
                "^bubble-sort: standard output: " + std::string(std::strerror(EIO)) + "\n$");
}

TEST(DialogueDeathTest, FailedReadEndsLikeTheEndOfInputThenFails)
{
    EXPECT_EXIT(play("Zebra\ns\n", UNLIMITED, UNLIMITED, true), testing::ExitedWithCode(1),
                "^bubble-sort: standard input: " + std::string(std::strerror(EIO)) + "\n$");
}

// Each start of the console is a fresh one: output held, input unread and a failed read of the
// run before are forgotten. The fuzzer starts it anew for every input and relies on it.
std::string console_written;

std::ptrdiff_t write_to_string(const char *bytes, std::size_t size)
{
    console_written.append(bytes, size);
    return static_cast<std::ptrdiff_t>(size);
}

std::ptrdiff_t read_fails(char *, std::size_t)
{
    errno = EIO;
    return -1;
}

std::ptrdiff_t read_two_words(char *buffer, std::size_t size)
{
    static constexpr std::string_view WORDS = "first second";
    std::size_t count = std::min(size, WORDS.size());
    std::copy_n(WORDS.data(), count, buffer);
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t read_nothing(char *, std::size_t)
{
    return 0;
}

TEST(Console, StartsAnew)
{
    console_written.clear();
    start_console(read_two_words, write_to_string);
    EXPECT_EQ(take_word_piece(), "first"); // a read sends what is held, so it comes first
    put_text("held");
    start_console(read_nothing, write_to_string);
    EXPECT_EQ(skip_blanks(), END_OF_INPUT) << "input of the run before is still read";
    put_text("new");
    flush_output();
    EXPECT_EQ(console_written, "new") << "output of the run before is still held";

    start_console(read_fails, write_to_string);
    EXPECT_EQ(next_byte(), END_OF_INPUT);
    start_console(read_nothing, write_to_string);
    EXPECT_EQ(next_byte(), END_OF_INPUT);
    finish_console(); // would end the test with status 1 if the failed read were remembered
}

} // namespace
