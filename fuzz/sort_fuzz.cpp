// Checks the sort against std::stable_sort on arbitrary bytes, and the bounds of its work; and
// that the steps of the watched sort, replayed, give the same word and the same counts.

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

// The bytes are compared as unsigned, the order the sort itself uses.
bool byte_less(char a, char b)
{
    return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
}

// The steps made again on a copy, each held to what the sort as it is taught would do next.
struct replay {
    // The copy is changed by the replayed exchanges only.
    std::string word;
    bubble_sort_counts counts;
    // The first index of the comparison expected next in the current pass.
    std::size_t position;
};

// Each step must belong to the pass reached so far. A comparison must come at the next position,
// and its exchange flag must match the copy. A pass end must come after exactly bound comparisons.
// For 4 bytes, pass 0 has bound 3: comparisons at 0, 1 and 2, then its end.
void replay_step(void *context, const bubble_sort_step *step)
{
    replay &r = *static_cast<replay *>(context);
    std::size_t n = r.word.size();
    require(step->pass == r.counts.passes && step->bound == n - 1 - step->pass,
            "a step out of its pass");
    if (step->kind == BUBBLE_SORT_COMPARISON) {
        require(step->first == r.position && step->second == step->first + 1,
                "a comparison out of its place");
        char &first = r.word[step->first];
        char &second = r.word[step->second];
        require(step->exchanged == byte_less(second, first), "an exchange told wrongly");
        if (step->exchanged)
            std::swap(first, second);
        r.counts.comparisons++;
        r.counts.exchanges += step->exchanged;
        r.position++;
    } else {
        require(r.position == step->bound, "a pass not of bound comparisons");
        r.counts.passes++;
        r.position = 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The input is capped at 256 bytes, which keeps the quadratic sort short: at most 32640
    // comparisons.
    std::string word(reinterpret_cast<const char *>(data), std::min<std::size_t>(size, 256));
    std::string expected = word;
    std::stable_sort(expected.begin(), expected.end(), byte_less);
    std::size_t n = word.size();

    bubble_sort_counts counts = bubble_sort_counted(word.data(), n);

    require(word == expected, "not sorted as std::stable_sort sorts");
    // An empty word has no bound, so it allows no passes and no comparisons.
    require(counts.passes <= (n > 0 ? n - 1 : 0), "more than length - 1 passes");
    require(counts.comparisons <= n * (n > 0 ? n - 1 : 0) / 2, "too many comparisons");
    std::size_t comparisons = 0;
    // Each pass makes one comparison fewer than the last: for n = 5 and 2 passes, the total is 4 +
    // 3 = 7.
    for (std::size_t pass = 0; pass < counts.passes; pass++)
        comparisons += n - 1 - pass;
    require(counts.comparisons == comparisons, "a pass not one shorter than the last");
    require(counts.exchanges <= counts.comparisons, "more exchanges than comparisons");

    // The replay starts from the original bytes, not from the word that has already been sorted.
    replay r = {std::string(reinterpret_cast<const char *>(data), n), {0, 0, 0}, 0};
    std::string watched = r.word;
    // The watched sort runs on its own copy, so it can be checked against the replay.
    bubble_sort_watched(watched.data(), n, replay_step, &r);
    require(watched == expected && r.word == expected, "the watched sort's steps not its result");
    require(r.counts.passes == counts.passes && r.counts.comparisons == counts.comparisons &&
                r.counts.exchanges == counts.exchanges,
            "the watched sort's steps not bubble_sort_counted's counts");
    return 0;
}
