// Feeds arbitrary bytes to the whole dialogue as its standard input, and checks what must hold
// for any input: the dialogue ends with status 0, it writes only its own texts in an order it
// allows, and every result is the sorted, folded form of a word that the input held.

#include "dialogue_texts.h"
#include "fake_platform.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string_view fuzz_input;
std::size_t fuzz_position;
std::size_t chunk_size;
std::string fuzz_output;

void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "dialogue_fuzz: %s\n", what);
        std::abort();
    }
}

bool is_blank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::vector<std::string> folded_tokens(std::string_view input)
{
    std::vector<std::string> tokens(1);
    for (char c : input) {
        if (is_blank(static_cast<unsigned char>(c))) {
            if (!tokens.back().empty())
                tokens.emplace_back();
        } else {
            tokens.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return tokens;
}

// A word read after an answer is what is left of the answer's token: a suffix of it.
bool stood_in_input(const std::string &result, const std::vector<std::string> &tokens)
{
    for (const std::string &token : tokens) {
        if (token.size() < result.size())
            continue;
        std::string word = token.substr(token.size() - result.size());
        std::sort(word.begin(), word.end());
        if (word == result)
            return true;
    }
    return false;
}

void check_result(const std::string &result, const std::vector<std::string> &tokens)
{
    require(!result.empty() && result.size() <= MAX_WORD_LENGTH, "result of a wrong length");
    require(std::is_sorted(result.begin(), result.end()), "result not sorted");
    require(stood_in_input(result, tokens), "result of a word the input did not hold");
}

void check_transcript(std::string_view out, std::string_view input)
{
    std::vector<std::string> tokens = folded_tokens(input);
    std::size_t at = 0;
    auto take = [&](std::string_view text) {
        if (out.substr(at, text.size()) != text)
            return false;
        at += text.size();
        return true;
    };
    bool input_ended = false;
    while (!take(CLOSING)) {
        require(!input_ended, "text after the end of input");
        require(take(TITLE) && take(SUBTITLE), "no title screen where one belongs");
        for (;;) {
            require(take(PROMPT), "no prompt where one belongs");
            bool too_long = take(TOO_LONG);
            bool invalid = take(INVALID_CHARACTERS);
            if (too_long || invalid)
                continue;
            if (!take(RESULT)) {
                input_ended = true;
                break;
            }
            std::size_t start = at;
            while (at < out.size() && out[at] >= 'a' && out[at] <= 'z')
                at++;
            check_result(std::string(out.substr(start, at - start)), tokens);
            require(take(REPEAT_QUESTION), "no repeat question after the result");
            break;
        }
    }
    require(at == out.size(), "text after the closing line");
}

// Hands the input over in small, changing pieces, so that words and blanks fall across refills.
std::ptrdiff_t read_input(char *buffer, std::size_t size)
{
    std::size_t count = std::min({size, chunk_size, fuzz_input.size() - fuzz_position});
    std::copy_n(fuzz_input.data() + fuzz_position, count, buffer);
    fuzz_position += count;
    chunk_size = chunk_size % 7 + 1;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t write_output(const char *bytes, std::size_t size)
{
    // A short write now and then, so that the console's retry is exercised too.
    std::size_t count = size > 1 && size % 3 == 0 ? size / 2 : size;
    fuzz_output.append(bytes, count);
    return static_cast<std::ptrdiff_t>(count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz_input = std::string_view(reinterpret_cast<const char *>(data), size);
    fuzz_position = 0;
    chunk_size = size % 7 + 1;
    fuzz_output.clear();
    fake_read = read_input;
    fake_write = write_output;

    require(dialogue_main() == 0, "exit status other than 0");
    check_transcript(fuzz_output, fuzz_input);
    return 0;
}
