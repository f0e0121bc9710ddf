// Bubble Sort: sorts the letters of a word typed at the console and shows the result.

#include "console.h"
#include "platform.h"

#include <bubble_sort.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <string_view>

namespace {

constexpr std::size_t MAX_WORD_LENGTH = 10;

constexpr std::string_view TITLE = "\n\t\t      Bubble Sort\n\n";
constexpr std::string_view SUBTITLE =
    "\t  Caricamento di un array di caratteri \n\n\t\te riordino alfabetico\n\n\t";
constexpr std::string_view PROMPT = "\n\tinserisci l'array di caratteri : ";
constexpr std::string_view TOO_LONG = "\n\n\tArray troppo lungo !! Ripeti . \n";
constexpr std::string_view INVALID_CHARACTERS =
    "\n\n\tSono stati inseriti dei caratteri non validi!! Riprova.\n\n";
constexpr std::string_view RESULT = "\n\n\tArray di caratteri riordinato = : ";
constexpr std::string_view REPEAT_QUESTION = "\n\n\tVuoi ripetere il programma ? <s / n> ";
constexpr std::string_view CLOSING = "\n\n\t\t\t   programma terminato\n\n";

// tolower as the locale in force at start gives it, looked up rather than called for each byte.
const std::array<char, 256> LOWERCASE = [] {
    std::array<char, 256> table{};
    for (int byte = 0; byte < 256; byte++)
        table[byte] = static_cast<char>(std::tolower(byte));
    return table;
}();

// Folds count characters into folded and tells whether they are all letters.
bool fold_letters(const char *characters, std::size_t count, char *folded)
{
    unsigned char other = 0;
    for (std::size_t i = 0; i < count; i++) {
        folded[i] = LOWERCASE[static_cast<unsigned char>(characters[i])];
        other |= static_cast<unsigned char>(folded[i] - 'a') >= 26;
    }
    return other == 0;
}

// The same check for the rest of a word that is too long to keep. The program never sets a
// locale, so tolower folds only A to Z, and the bytes that it leaves between a and z are exactly
// A to Z and a to z. The rest may be gigabytes long, so it is tested without a branch per byte,
// three vector instructions for every sixteen bytes.
bool only_letters(std::string_view piece)
{
    unsigned char highest = 0;
    for (char byte : piece)
        highest = std::max(highest, static_cast<unsigned char>((byte | 0x20) - 'a'));
    return highest < 26;
}

// Prompts until the user types a word of 1 to MAX_WORD_LENGTH letters and leaves it in word,
// folded to lowercase. Returns its length, or 0 if input ends first. A longer word is read to
// its end but only its first MAX_WORD_LENGTH characters are kept, so any length fits in memory.
std::size_t enter_word(char *word)
{
    for (;;) {
        put_text(PROMPT);
        if (skip_blanks() == END_OF_INPUT)
            return 0;
        std::size_t length = 0;
        bool valid = true;
        for (std::string_view piece; !(piece = take_word_piece()).empty();) {
            std::size_t held = std::min(length, MAX_WORD_LENGTH);
            std::size_t kept = std::min(piece.size(), MAX_WORD_LENGTH - held);
            valid = fold_letters(piece.data(), kept, word + held) && valid;
            length += piece.size();
            piece.remove_prefix(kept);
            valid = valid && only_letters(piece);
        }
        if (length > MAX_WORD_LENGTH)
            put_text(TOO_LONG);
        if (!valid)
            put_text(INVALID_CHARACTERS);
        if (length <= MAX_WORD_LENGTH && valid)
            return length;
    }
}

int read_answer()
{
    skip_blanks();
    return next_byte();
}

} // namespace

int main()
{
    start_platform();
    char word[MAX_WORD_LENGTH];
    int answer = 's';
    while (answer == 's') {
        clear_console();
        put_text(TITLE);
        put_text(SUBTITLE);
        std::size_t length = enter_word(word);
        if (length == 0)
            break;
        bubble_sort(word, length);
        put_text(RESULT);
        put_text(std::string_view(word, length));
        put_text(REPEAT_QUESTION);
        answer = read_answer();
    }
    clear_console();
    put_text(CLOSING);
    wait_for_key();
    finish_console();
    return 0;
}
