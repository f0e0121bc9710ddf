// Bubble Sort: sorts the letters of a word typed at the console and shows the result.

#include "bubble_sort.h"
#include "console.h"
#include "terminal.h"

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

bool is_blank(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
           byte == '\f';
}

int next_nonblank_byte()
{
    int byte;
    do
        byte = next_byte();
    while (is_blank(byte));
    return byte;
}

// Prompts until the user types a word of 1 to MAX_WORD_LENGTH letters and leaves it in word,
// folded to lowercase. Returns its length, or 0 if input ends first. A longer word is read to
// its end but only its first MAX_WORD_LENGTH characters are kept, so any length fits in memory.
std::size_t enter_word(char *word)
{
    for (;;) {
        put_text(PROMPT);
        int byte = next_nonblank_byte();
        if (byte == END_OF_INPUT)
            return 0;
        std::size_t length = 0;
        bool valid = true;
        for (;;) {
            int folded = std::tolower(byte);
            if (folded < 'a' || folded > 'z')
                valid = false;
            if (length < MAX_WORD_LENGTH)
                word[length] = static_cast<char>(folded);
            length++;
            byte = peek_byte();
            if (byte == END_OF_INPUT || is_blank(byte))
                break;
            next_byte();
        }
        if (length > MAX_WORD_LENGTH)
            put_text(TOO_LONG);
        if (!valid)
            put_text(INVALID_CHARACTERS);
        if (length <= MAX_WORD_LENGTH && valid)
            return length;
    }
}

} // namespace

int main()
{
    start_terminal();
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
        answer = next_nonblank_byte();
    }
    clear_console();
    put_text(CLOSING);
    wait_for_key();
    flush_output();
    return 0;
}
