// Records the steps that the library's own bubble_sort_watched gives, for the panel's tests under
// node: every word of 1 to 6 letters over a, b and c, one in 13 of those of 7 to 10, and a few
// words worth showing. Written as JSON, each step [kind, pass, bound, first, second, exchanged,
// letters], its kind by the name that the page's bridge gives it (sort_step_kinds.h).
//
// Usage: record_steps OUT   (built with Emscripten, run by node at build time)

#include <bubble_sort.h>

#include "sort_step_kinds.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

const std::size_t STEP_KINDS = sizeof SORT_STEP_KIND_NAMES / sizeof SORT_STEP_KIND_NAMES[0];
const char *const WORDS_WORTH_SHOWING[] = {"zebra",      "jihgfedcba", "abcdefghji", "bee", "ba",
                                           "aaaaaaaaaa", "zzzzzzzzza", "banana",     "mela"};

// The word's JSON so far, and the word being sorted, whose letters each step reads as it left them.
struct recording {
    std::string *json;
    const std::string *letters;
};

void record(void *context, const bubble_sort_step *step)
{
    const recording &r = *static_cast<const recording *>(context);
    std::size_t kind = static_cast<std::size_t>(step->kind);
    // The page's bridge refuses a kind that its names lack, and so does the panel.
    const char *name = kind < STEP_KINDS ? SORT_STEP_KIND_NAMES[kind] : "unknown";
    char fields[128];
    std::snprintf(fields, sizeof fields, "%s[\"%s\", %zu, %zu, %zu, %zu, %s, \"",
                  r.json->back() == '[' ? "" : ", ", name, step->pass, step->bound, step->first,
                  step->second, step->exchanged ? "true" : "false");
    *r.json += fields + *r.letters + "\"]";
}

// One word and its steps, as a line of the JSON array.
bool write_word(std::FILE *out, const std::string &word, bool first)
{
    std::string json = first ? "\n" : ",\n";
    json += "[\"" + word + "\", [";
    std::string letters = word;
    recording r = {&json, &letters};
    bubble_sort_watched(&letters[0], letters.size(), record, &r);
    json += "]]";
    return std::fputs(json.c_str(), out) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    bool written = std::fputs("[", out) >= 0;
    std::size_t words = 1;
    for (std::size_t length = 1; length <= 10; length++) {
        words *= 3;
        for (std::size_t n = 0; n < words; n += length <= 6 ? 1 : 13) {
            std::string word(length, 'a');
            for (std::size_t at = 0, rest = n; at < length; at++, rest /= 3)
                word[length - 1 - at] = static_cast<char>('a' + rest % 3);
            written = written && write_word(out, word, n == 0 && length == 1);
        }
    }
    for (const char *word : WORDS_WORTH_SHOWING)
        written = written && write_word(out, word, false);
    written = written && std::fputs("\n]\n", out) >= 0;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
