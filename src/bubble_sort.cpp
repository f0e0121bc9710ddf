#include <bubble_sort.h>

#include <algorithm>
#include <cstddef>

namespace {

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

// Made once for each of the two entries, so that bubble_sort's copy keeps no counts it drops.
inline bubble_sort_counts sort(char *characters, std::size_t length)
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
        if (exchanges.first == 0 || bound == 1)
            break;
        counts.passes++;
        counts.comparisons += static_cast<std::size_t>(bound - 1);
        counts.exchanges += exchanges.second;
        if (exchanges.second == 0)
            break;
        bound -= 2;
    }
    return counts;
}

} // namespace

bubble_sort_counts bubble_sort_counted(char *characters, std::size_t length)
{
    return sort(characters, length);
}

void bubble_sort(char *characters, std::size_t length)
{
    sort(characters, length);
}
