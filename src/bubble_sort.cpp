#include <bubble_sort.h>

#include <algorithm>
#include <cstddef>

bubble_sort_counts bubble_sort_counted(char *characters, std::size_t length)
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
        int held = static_cast<unsigned char>(characters[0]);
        for (std::ptrdiff_t i = 0; i < bound; i++) {
            int next = static_cast<unsigned char>(characters[i + 1]);
            int high = std::max(next, held);
            counts.exchanges += next < held;
            characters[i] = static_cast<char>(next + held - high);
            held = high;
        }
        characters[bound] = static_cast<char>(held);
        exchanged = counts.exchanges != exchanges_before;
        counts.comparisons += static_cast<std::size_t>(bound);
        counts.passes++;
        bound--;
    }
    return counts;
}

void bubble_sort(char *characters, std::size_t length)
{
    bubble_sort_counted(characters, length);
}
