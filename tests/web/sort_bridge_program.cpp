// The page's bridge (src/sort_watch_web.cpp) before a later sort library, for
// tests/web/sort_bridge_test.js: a program that sorts a word through the bridge, as the page's
// program does, while the library's own bubble_sort_watched tells the bridge, among its steps,
// steps of kinds that this page was built without, as a later 1.x may tell them.
//
// Usage: sort_bridge_program WORD [BEFORE:KIND]...
//        each a step of kind KIND, told before the library's step BEFORE (counted from 0), or
//        after its last step when BEFORE is past it. Built with Emscripten as a module, which
//        the test runs under node.

#include <bubble_sort.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

// The library's own sort, and this file's in its place for the bridge (the linker's --wrap), by
// their linkage names.
extern "C" void __real__Z19bubble_sort_watchedPcmPFvPvPK16bubble_sort_stepES0_(
    char *characters, std::size_t length, bubble_sort_watcher watcher, void *context);
extern "C" void __wrap__Z19bubble_sort_watchedPcmPFvPvPK16bubble_sort_stepES0_(
    char *characters, std::size_t length, bubble_sort_watcher watcher, void *context);

namespace {

struct later_step {
    std::size_t before;
    int kind;
};

const std::size_t MOST_LATER_STEPS = 64;
later_step later_steps[MOST_LATER_STEPS];
std::size_t later_step_count = 0;

// The bridge's watcher, and how many of the library's steps it has been told.
struct watching {
    bubble_sort_watcher watcher;
    void *context;
    std::size_t told;
};

// The later steps due before the library's step at, or (last) after its last one. A kind that
// this header lacks has no name here: it is made from its number, as a later library's arrives.
// The other fields are a comparison's, so that a bridge that took the step for one would show it.
void tell_later_steps(const watching &w, std::size_t at, bool last)
{
    for (std::size_t i = 0; i < later_step_count; i++) {
        if (last ? later_steps[i].before < at : later_steps[i].before != at)
            continue;
        bubble_sort_step step = {
            static_cast<bubble_sort_step_kind>(later_steps[i].kind), 0, 1, 0, 1, true};
        w.watcher(w.context, &step);
    }
}

void pass_on(void *context, const bubble_sort_step *step)
{
    watching &w = *static_cast<watching *>(context);
    tell_later_steps(w, w.told, false);
    w.watcher(w.context, step);
    w.told++;
}

} // namespace

void __wrap__Z19bubble_sort_watchedPcmPFvPvPK16bubble_sort_stepES0_(char *characters,
                                                                    std::size_t length,
                                                                    bubble_sort_watcher watcher,
                                                                    void *context)
{
    watching w = {watcher, context, 0};
    __real__Z19bubble_sort_watchedPcmPFvPvPK16bubble_sort_stepES0_(characters, length, pass_on, &w);
    tell_later_steps(w, w.told, true);
}

int main(int argc, char **argv)
{
    if (argc < 2 || static_cast<std::size_t>(argc - 2) > MOST_LATER_STEPS)
        return 2;
    for (int i = 2; i < argc; i++) {
        later_step &later = later_steps[later_step_count++];
        char end = '\0';
        if (std::sscanf(argv[i], "%zu:%d%c", &later.before, &later.kind, &end) != 2)
            return 2;
    }
    std::size_t length = std::strlen(argv[1]);
    bubble_sort(argv[1], length);
    return std::printf("%s\n", argv[1]) < 0 ? 1 : 0;
}
