#ifndef BUBBLE_SORT_H
#define BUBBLE_SORT_H

#include <cstddef>

// How much work one sort did, so that its behaviour can be checked from outside.
struct bubble_sort_counts {
    std::size_t passes;
    std::size_t comparisons;
    std::size_t exchanges;
};

// Sorts characters in place into ascending order of character code. Stable: equal characters
// keep their order. Each pass is one shorter than the last, and the sort stops after the first
// pass that exchanges nothing. Allocates nothing.
void bubble_sort(char *characters, std::size_t length);

// The same sort, telling how many passes, comparisons and exchanges it made.
bubble_sort_counts bubble_sort_counted(char *characters, std::size_t length);

// What a step of a watched sort is. This list is the one place where the kinds are named: the
// web page's bridge and panel are made from it when they are built.
//
// Within version 1 the kinds here keep their values and their meaning, and a sort gives the same
// steps of these kinds as now, in the same order. A later 1.x may add kinds, each with the next
// value after these, told between the steps here; a watcher should let a kind that it does not
// know pass, and never take it for one of these. The kinds are ints, so that a watcher built with
// this list may be given any later kind's value.
enum bubble_sort_step_kind : int {
    BUBBLE_SORT_COMPARISON, // two neighbours compared, and exchanged if out of order
    BUBBLE_SORT_PASS_END    // a pass over the characters ended
};

// One step of a watched sort. Passes count from 0, and pass p reaches position bound, which is
// length - 1 - p; past it the characters already stand where they belong. A comparison is of
// the characters at first and second (first + 1), and exchanged tells whether they were
// exchanged. At a pass's end, first and second are 0 and bound, the ends of what the pass
// covered, and exchanged tells whether the pass exchanged anything: if not, or if bound was 1,
// the sort is over.
struct bubble_sort_step {
    bubble_sort_step_kind kind;
    std::size_t pass;
    std::size_t bound;
    std::size_t first;
    std::size_t second;
    bool exchanged;
};

// Called for each step as it is made, with the characters as the step left them; it must not
// change them. context is the pointer given to bubble_sort_watched.
typedef void (*bubble_sort_watcher)(void *context, const bubble_sort_step *step);

// The same sort again, step by step, as it is taught: it calls watcher (unless it is null) for
// each comparison and at each pass's end, so that a caller can show the sort as it goes. The
// steps, replayed, give bubble_sort's result and bubble_sort_counted's counts. Allocates
// nothing.
void bubble_sort_watched(char *characters, std::size_t length, bubble_sort_watcher watcher,
                         void *context);

#endif
