// Bubble Sort: sorts the letters of a word typed at the console and shows the result.

#include "console.h"
#include "platform.h"

#include <bubble_sort.h>

#include <algorithm>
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

// tolower in the locale in force at start, which is "C" since the program never sets one: it
// folds A to Z, and nothing else. An uppercase letter has bit 5 clear, and setting it gives
// the lowercase one; done without a branch, which words typed in mixed case would make the
// processor guess wrong.
constexpr char fold(char byte)
{
    bool upper = static_cast<unsigned char>(byte - 'A') < 26;
    return static_cast<char>(byte | upper << 5);
}

// How far a folded byte lies past 'a': below 26 exactly for the letters.
constexpr unsigned char past_a(char folded)
{
    return static_cast<unsigned char>(folded - 'a');
}

// Folds count characters into folded and tells whether they are all letters.
bool fold_letters(const char *characters, std::size_t count, char *folded)
{
    unsigned char highest = 0;
    for (std::size_t i = 0; i < count; i++) {
        folded[i] = fold(characters[i]);
        highest = std::max(highest, past_a(folded[i]));
    }
    return highest < 26;
}

// The rest of a word that is too long to keep may be gigabytes long, and needs no folding, only
// the check. Setting bit 5 of every byte takes A to Z onto a to z and no other byte there, so it
// finds the letters that fold finds (checked below for every byte) in one instruction.
constexpr bool same_letters_for_every_byte()
{
    for (int byte = 0; byte < 256; byte++) {
        char c = static_cast<char>(byte);
        if ((past_a(static_cast<char>(c | 0x20)) < 26) != (past_a(fold(c)) < 26))
            return false;
    }
    return true;
}
static_assert(same_letters_for_every_byte(), "the rest must be judged as the first letters are");

// Tested without a branch per byte, which the compiler turns into vector instructions.
bool only_letters(std::string_view piece)
{
    unsigned char highest = 0;
    for (char byte : piece)
        highest = std::max(highest, past_a(static_cast<char>(byte | 0x20)));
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
            // Counted only to just past the limit, so that no length of word can wrap it.
            length = std::min(length + piece.size(), MAX_WORD_LENGTH + 1);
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
