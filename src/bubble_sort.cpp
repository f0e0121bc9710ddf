#include <bubble_sort.h>

#include <cstddef>

namespace {

// Made once for each of the two entries, so that bubble_sort's copy keeps no counts it drops.
inline bubble_sort_counts sort(char *characters, std::size_t length)
{
    bubble_sort_counts counts{0, 0, 0};
    // Signed, so that an empty array gives a bound of -1 and no pass.
    std::ptrdiff_t bound = static_cast<std::ptrdiff_t>(length) - 1;
    bool exchanged = true;
    while (exchanged && bound > 0) {
        std::size_t exchanges_before = counts.exchanges;
        // The character being bubbled is held rather than stored and read back at each step,
        // and each exchange is a choice rather than a branch, which the processor cannot guess
        // for letters in no order. Bytes compare as unsigned, the same wherever char is signed.
        unsigned held = static_cast<unsigned char>(characters[0]);
        for (std::ptrdiff_t i = 0; i < bound; i++) {
            unsigned next = static_cast<unsigned char>(characters[i + 1]);
            bool exchange = next < held;
            counts.exchanges += exchange;
            characters[i] = static_cast<char>(exchange ? next : held);
            held = exchange ? held : next;
        }
        characters[bound] = static_cast<char>(held);
        exchanged = counts.exchanges != exchanges_before;
        counts.comparisons += static_cast<std::size_t>(bound);
        counts.passes++;
        bound--;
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
