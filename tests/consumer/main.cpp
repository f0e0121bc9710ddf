// Another program using the installed sort, as the README tells: it watches the sort step by
// step and makes each exchange on a copy of its own, which it prints. Only steps that tell the
// sort's work truly turn the copy into the sorted word, with bubble_sort_counted's counts.
#include <bubble_sort.h>

#include <cstdio>
#include <cstring>

#if defined(CONSUMER_CXX98) && __cplusplus != 199711L
#error "the sort's target raised this project's language standard"
#endif

namespace {

struct replay {
    char word[6];
    bubble_sort_counts counts;
};

void replay_step(void *context, const bubble_sort_step *step)
{
    replay *r = static_cast<replay *>(context);
    if (step->kind == BUBBLE_SORT_PASS_END) {
        r->counts.passes++;
    } else if (step->kind == BUBBLE_SORT_COMPARISON) {
        r->counts.comparisons++;
        if (step->exchanged) {
            char first = r->word[step->first];
            r->word[step->first] = r->word[step->second];
            r->word[step->second] = first;
            r->counts.exchanges++;
        }
    }
    // A kind that a later version adds is let pass, as the header asks.
}

} // namespace

int main()
{
    char word[] = "zebra";
    replay r = {"zebra", {0, 0, 0}};
    bubble_sort_watched(word, sizeof word - 1, replay_step, &r);

    char plain[] = "zebra";
    bubble_sort(plain, sizeof plain - 1);
    char counted[] = "zebra";
    bubble_sort_counts counts = bubble_sort_counted(counted, sizeof counted - 1);
    if (std::strcmp(word, plain) != 0 || std::strcmp(counted, plain) != 0 ||
        std::strcmp(r.word, plain) != 0 || r.counts.passes != counts.passes ||
        r.counts.comparisons != counts.comparisons || r.counts.exchanges != counts.exchanges) {
        std::fputs("consumer: the watched steps do not tell the sort's work\n", stderr);
        return 1;
    }
    std::puts(r.word);
    return 0;
}
