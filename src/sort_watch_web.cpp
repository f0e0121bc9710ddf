// The page's view of the sort: the web build links the program's every bubble_sort call through
// here (the linker's --wrap), so that the page can show the sort at work on the word. The
// program does not know: its call and its result are the same, and the page only listens.

#include <bubble_sort.h>

#include "sort_step_kinds.h"

#include <cstddef>
#include <emscripten.h>
#include <string>

// JavaScript bodies, which clang-format would take for C++.
// clang-format off

// A sort of the word's length begins, on these letters.
EM_JS(void, sort_begins_on_page, (const char *letters, int length), {
    if (Module.sortWatch)
        Module.sortWatch.begin(HEAPU8.slice(letters, letters + length));
});

// A step, with the letters as it left them, its kind by the name that the header gives it.
EM_JS(void, sort_step_on_page, (const char *kind, int pass, int bound, int first, int second,
                                int exchanged, const char *letters, int length), {
    if (Module.sortWatch)
        Module.sortWatch.step({ kind: UTF8ToString(kind), pass, bound, first, second,
                                exchanged: exchanged !== 0,
                                letters: HEAPU8.slice(letters, letters + length) });
});

// A step of a kind that this page was built without: said on the console, and handed on as
// unknown, which the panel refuses too, rather than taken for a kind that it knows.
EM_JS(void, sort_step_refused_on_page, (int kind), {
    console.error("bubble_sort_watched gave a step of kind " + kind +
                  ", which this page does not know");
    if (Module.sortWatch)
        Module.sortWatch.step({ kind: "unknown (" + kind + ")" });
});

EM_JS(void, sort_ends_on_page, (), {
    if (Module.sortWatch)
        Module.sortWatch.end();
});

// clang-format on

// The real sort, and the wrapper that the linker puts in its place, by their linkage names.
extern "C" void __real__Z11bubble_sortPcm(char *characters, std::size_t length);
extern "C" void __wrap__Z11bubble_sortPcm(char *characters, std::size_t length);

namespace {

// The kinds' names are made from the header's list by the build (cmake/web_page.py).
const std::size_t STEP_KINDS = sizeof SORT_STEP_KIND_NAMES / sizeof SORT_STEP_KIND_NAMES[0];

void tell_page(void *context, const bubble_sort_step *step)
{
    const std::string &letters = *static_cast<const std::string *>(context);
    std::size_t kind = static_cast<std::size_t>(step->kind);
    if (kind >= STEP_KINDS) {
        sort_step_refused_on_page(static_cast<int>(kind));
        return;
    }
    sort_step_on_page(SORT_STEP_KIND_NAMES[kind], static_cast<int>(step->pass),
                      static_cast<int>(step->bound), static_cast<int>(step->first),
                      static_cast<int>(step->second), step->exchanged, letters.data(),
                      static_cast<int>(letters.size()));
}

} // namespace

// The sort as it is taught runs on a copy of the word for the page to show, then the program's
// own sort runs on the word itself, as it would without the page.
void __wrap__Z11bubble_sortPcm(char *characters, std::size_t length)
{
    std::string letters(characters, length);
    sort_begins_on_page(letters.data(), static_cast<int>(length));
    bubble_sort_watched(letters.data(), length, tell_page, &letters);
    sort_ends_on_page();
    __real__Z11bubble_sortPcm(characters, length);
}
