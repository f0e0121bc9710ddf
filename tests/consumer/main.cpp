#include <bubble_sort.h>

#include <cstdio>

int main()
{
    char word[] = "zebra";
    bubble_sort(word, sizeof word - 1);
    std::puts(word);
    return 0;
}
