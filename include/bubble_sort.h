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

#endif
