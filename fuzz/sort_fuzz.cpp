// Checks the sort against std::stable_sort on arbitrary bytes, and the bounds of its work.

#include "bubble_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "sort_fuzz: %s\n", what);
        std::abort();
    }
}

bool byte_less(char a, char b)
{
    return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string word(reinterpret_cast<const char *>(data), std::min<std::size_t>(size, 256));
    std::string expected = word;
    std::stable_sort(expected.begin(), expected.end(), byte_less);
    std::size_t n = word.size();

    bubble_sort_counts counts = bubble_sort_counted(word.data(), n);

    require(word == expected, "not sorted as std::stable_sort sorts");
    require(counts.passes <= (n > 0 ? n - 1 : 0), "more than length - 1 passes");
    require(counts.comparisons <= n * (n > 0 ? n - 1 : 0) / 2, "too many comparisons");
    std::size_t comparisons = 0;
    for (std::size_t pass = 0; pass < counts.passes; pass++)
        comparisons += n - 1 - pass;
    require(counts.comparisons == comparisons, "a pass not one shorter than the last");
    require(counts.exchanges <= counts.comparisons, "more exchanges than comparisons");
    return 0;
}
