// The bubble sort of bubble_sort.cpp made faster, which bubble_sort and bubble_sort_counted
// run: the same passes, comparisons and exchanges, but two passes at once and no branch in a
// step. Inline, so that a test can hold it against the textbook form pass for pass.
#ifndef BUBBLE_SORT_FAST_H
#define BUBBLE_SORT_FAST_H

#include <bubble_sort.h>

#include <algorithm>
#include <cstddef>

namespace bubble_sort_fast {

// Told of each pass, for a test: the exchanges it made, and whether the characters stand as it
// left them (the first of two passes made at once is never stored on its own).
typedef void (*pass_watcher)(void *context, std::size_t exchanges, bool stored);

// One step of a pass: the character being bubbled, held, meets the next one. The higher goes on
// as held and the lower is given back to be stored. Bytes compare as unsigned, the same wherever
// char is signed. The lower is worked out from the sum rather than chosen, so that the compiler
// makes no branch of the step, which the processor could not guess for letters in no order.
inline unsigned bubble(unsigned &held, unsigned next)
{
    unsigned higher = std::max(held, next);
    unsigned lower = held + next - higher;
    held = higher;
    return lower;
}

struct exchange_counts {
    std::size_t first;
    std::size_t second;
};

// Makes two passes at once, the first of bound comparisons (at least one) and the second of one
// less, which trails the first by one place and takes each character as the first puts it
// down. The two chains of steps do not wait for each other, so the processor runs them side by
// side. Stored in the end is exactly what the two passes one after the other would store. If
// the first pass exchanges nothing the second changes nothing either.
inline exchange_counts two_passes(char *characters, std::ptrdiff_t bound)
{
    exchange_counts exchanges{0, 0};
    unsigned held = static_cast<unsigned char>(characters[0]);
    unsigned next = static_cast<unsigned char>(characters[1]);
    exchanges.first += next < held;
    unsigned trailing = bubble(held, next);
    for (std::ptrdiff_t i = 1; i < bound; i++) {
        next = static_cast<unsigned char>(characters[i + 1]);
        exchanges.first += next < held;
        unsigned put_down = bubble(held, next);
        exchanges.second += put_down < trailing;
        characters[i - 1] = static_cast<char>(bubble(trailing, put_down));
    }
    characters[bound] = static_cast<char>(held);
    characters[bound - 1] = static_cast<char>(trailing);
    return exchanges;
}

// The sort, with its counts; watcher is null but in a test, and then costs nothing.
inline bubble_sort_counts sort(char *characters, std::size_t length, pass_watcher watcher = nullptr,
                               void *context = nullptr)
{
    bubble_sort_counts counts{0, 0, 0};
    // The comparisons of the next pass. Signed, so that an empty array gives -1 and no pass.
    std::ptrdiff_t bound = static_cast<std::ptrdiff_t>(length) - 1;
    while (bound > 0) {
        exchange_counts exchanges = two_passes(characters, bound);
        counts.passes++;
        counts.comparisons += static_cast<std::size_t>(bound);
        counts.exchanges += exchanges.first;
        // A second pass of no comparisons is no pass.
        bool last = exchanges.first == 0 || bound == 1;
        if (watcher)
            watcher(context, exchanges.first, last);
        if (last)
            break;
        counts.passes++;
        counts.comparisons += static_cast<std::size_t>(bound - 1);
        counts.exchanges += exchanges.second;
        if (watcher)
            watcher(context, exchanges.second, true);
        if (exchanges.second == 0)
            break;
        bound -= 2;
    }
    return counts;
}

} // namespace bubble_sort_fast

#endif
