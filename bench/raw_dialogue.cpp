// The yardstick for the benchmark: the same dialogue, with the same checks and the same sort,
// as one loop straight over large read and write buffers, with nothing around them.

#include "bubble_sort.h"

#include <cctype>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char TITLE[] =
    "\n\t\t      Bubble Sort\n\n"
    "\t  Caricamento di un array di caratteri \n\n\t\te riordino alfabetico\n\n\t";
constexpr char PROMPT[] = "\n\tinserisci l'array di caratteri : ";
constexpr char TOO_LONG[] = "\n\n\tArray troppo lungo !! Ripeti . \n";
constexpr char INVALID[] = "\n\n\tSono stati inseriti dei caratteri non validi!! Riprova.\n\n";
constexpr char RESULT[] = "\n\n\tArray di caratteri riordinato = : ";
constexpr char REPEAT[] = "\n\n\tVuoi ripetere il programma ? <s / n> ";
constexpr char CLOSING[] = "\n\n\t\t\t   programma terminato\n\n";

// Each buffer holds 64 KiB; in_at to in_end is input read but not yet taken, and out_at counts the
// output bytes held.
char in[1 << 16];
char out[1 << 16];
std::size_t in_at = 0, in_end = 0, out_at = 0;

void flush()
{
    if (out_at > 0 && write(1, out, out_at) < 0)
        _exit(1);
    out_at = 0;
}

// Gives the next byte without taking it. Before a refill it flushes held output, so a prompt shows
// before the read waits. It gives -1 at end of input or on a failed read.
int peek()
{
    if (in_at == in_end) {
        flush();
        ssize_t got = read(0, in, sizeof in);
        if (got <= 0)
            return -1;
        in_at = 0;
        in_end = static_cast<std::size_t>(got);
    }
    return static_cast<unsigned char>(in[in_at]);
}

// A flush makes room, so every text must fit in the 64 KiB buffer.
void put(const char *text, std::size_t size)
{
    if (out_at + size > sizeof out)
        flush();
    std::memcpy(out + out_at, text, size);
    out_at += size;
}

bool blank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Takes the first byte after any blanks, or gives -1 and takes nothing.
int nonblank()
{
    int c;
    while (blank(c = peek()))
        in_at++;
    if (c != -1)
        in_at++;
    return c;
}

} // namespace

int main()
{
    int answer = 's';
    while (answer == 's') {
        put(TITLE, sizeof TITLE - 1);
        char word[10];
        std::size_t length;
        for (;;) {
            put(PROMPT, sizeof PROMPT - 1);
            int c = nonblank();
            // End of input at a prompt skips any further rounds and goes straight to the closing
            // line.
            if (c == -1)
                goto closing;
            bool valid = true;
            length = 0;
            // The whole token is read and counted, but only its first 10 folded bytes are stored.
            // The comma expression takes a byte only once it is known to belong to the word.
            // "Hello1" gives length 6 and valid false.
            do {
                int folded = std::tolower(c);
                valid = valid && folded >= 'a' && folded <= 'z';
                if (length < 10)
                    word[length] = static_cast<char>(folded);
                length++;
                c = peek();
            } while (c != -1 && !blank(c) && (in_at++, true));
            if (length > 10)
                put(TOO_LONG, sizeof TOO_LONG - 1);
            if (!valid)
                put(INVALID, sizeof INVALID - 1);
            // A token of 12 letters gives length 12, so TOO_LONG is written and the prompt comes
            // again.
            if (length <= 10 && valid)
                break;
        }
        bubble_sort(word, length);
        put(RESULT, sizeof RESULT - 1);
        put(word, length);
        put(REPEAT, sizeof REPEAT - 1);
        // Only a first byte of 's' repeats the dialogue, and an uppercase 'S' ends it. The rest of
        // that token stays unread and becomes the next word: "si" leaves "i".
        answer = nonblank();
    }
closing:
    put(CLOSING, sizeof CLOSING - 1);
    flush();
    return 0;
}
