#include "bubble_sort.h"

#include <cstddef>

bubble_sort_counts bubble_sort_counted(char *characters, std::size_t length)
{
    bubble_sort_counts counts{0, 0, 0};
    // Signed, so that an empty array gives a bound of -1 and no pass.
    std::ptrdiff_t bound = static_cast<std::ptrdiff_t>(length) - 1;
    bool exchanged = true;
    while (exchanged && bound > 0) {
        exchanged = false;
        for (std::ptrdiff_t i = 0; i < bound; i++) {
            counts.comparisons++;
            // Compared as unsigned bytes, so the order is the same wherever char is signed.
            if (static_cast<unsigned char>(characters[i + 1]) <
                static_cast<unsigned char>(characters[i])) {
                char held = characters[i];
                characters[i] = characters[i + 1];
                characters[i + 1] = held;
                exchanged = true;
                counts.exchanges++;
            }
        }
        counts.passes++;
        bound--;
    }
    return counts;
}

void bubble_sort(char *characters, std::size_t length)
{
    bubble_sort_counted(characters, length);
}
