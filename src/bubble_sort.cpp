// The bubble sort: first as it is taught, which bubble_sort_watched runs and a caller can watch
// step by step; then bubble_sort and bubble_sort_counted, which run the same sort made faster.

#include <bubble_sort.h>

#include "bubble_sort_fast.h"

#include <cstddef>

namespace {

// Tells the watcher, if there is one, of a step of the pass that reaches bound.
void tell(bubble_sort_watcher watcher, void *context, std::size_t length,
          bubble_sort_step_kind kind, std::ptrdiff_t bound, std::ptrdiff_t first,
          std::ptrdiff_t second, bool exchanged)
{
    if (!watcher)
        return;
    bubble_sort_step step = {kind,
                             length - 1 - static_cast<std::size_t>(bound),
                             static_cast<std::size_t>(bound),
                             static_cast<std::size_t>(first),
                             static_cast<std::size_t>(second),
                             exchanged};
    watcher(context, &step);
}

} // namespace

// The sort as it is taught. Each pass walks the characters from the start, comparing each with
// the next and exchanging the two when they are out of order, so that the highest character of
// the pass is carried to its end.
void bubble_sort_watched(char *characters, std::size_t length, bubble_sort_watcher watcher,
                         void *context)
{
    // Whether the last pass exchanged anything: a pass that exchanges nothing found every
    // character in order, and the sort is over.
    bool exchanged = true;
    // The last position that the next pass reaches. Behind each pass the highest character it met
    // stands where it belongs, so the next pass can stop one place sooner. Signed, so that an
    // empty array gives -1 and no pass.
    std::ptrdiff_t bound = static_cast<std::ptrdiff_t>(length) - 1;
    while (exchanged && bound > 0) {
        exchanged = false;
        for (std::ptrdiff_t i = 0; i < bound; i++) {
            // Bytes compare as unsigned, the same wherever char is signed. Equal neighbours are
            // left as they are, so equal characters keep their order.
            bool out_of_order = static_cast<unsigned char>(characters[i + 1]) <
                                static_cast<unsigned char>(characters[i]);
            if (out_of_order) {
                char lower = characters[i + 1];
                characters[i + 1] = characters[i];
                characters[i] = lower;
                exchanged = true;
            }
            tell(watcher, context, length, BUBBLE_SORT_COMPARISON, bound, i, i + 1, out_of_order);
        }
        tell(watcher, context, length, BUBBLE_SORT_PASS_END, bound, 0, bound, exchanged);
        bound--;
    }
}

// The same sort made faster (bubble_sort_fast.h): on words in no order it takes well under half
// the time (bench/run). The tests hold it to the same exchanges, pass for pass.
void bubble_sort(char *characters, std::size_t length)
{
    bubble_sort_fast::sort(characters, length);
}

bubble_sort_counts bubble_sort_counted(char *characters, std::size_t length)
{
    return bubble_sort_fast::sort(characters, length);
}
