#include <bubble_sort.h>

#include <cstdio>

#if defined(CONSUMER_CXX98) && __cplusplus != 199711L
#error "the sort's target raised this project's language standard"
#endif

int main()
{
    char word[] = "zebra";
    bubble_sort(word, sizeof word - 1);
    std::puts(word);
    return 0;
}
