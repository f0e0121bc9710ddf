// Times the sort alone on words as people type them: 1.5 million words of 1 to 10 random
// letters, the same ones at every run, sorted in place either by bubble_sort, the form that the
// program runs, or by bubble_sort_watched with no watcher, the sort as it is taught. Prints the
// milliseconds of the sorting alone and a checksum of the sorted words, the same for both.
// Usage: sort fast|textbook   (built and run by bench/run)
#include <bubble_sort.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

const std::size_t WORDS = 1500000;
const std::size_t LONGEST = 10;

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "fast") != 0 && std::strcmp(argv[1], "textbook") != 0)) {
        std::fputs("usage: sort fast|textbook\n", stderr);
        return 2;
    }
    bool textbook = std::strcmp(argv[1], "textbook") == 0;

    std::mt19937 generator(1216);
    std::uniform_int_distribution<std::size_t> length_of(1, LONGEST);
    std::uniform_int_distribution<int> letter_of('a', 'z');
    std::vector<char> letters(WORDS * LONGEST);
    std::vector<std::size_t> lengths(WORDS);
    for (std::size_t word = 0; word < WORDS; word++) {
        lengths[word] = length_of(generator);
        for (std::size_t i = 0; i < lengths[word]; i++)
            letters[word * LONGEST + i] = static_cast<char>(letter_of(generator));
    }

    auto start = std::chrono::steady_clock::now();
    for (std::size_t word = 0; word < WORDS; word++) {
        char *characters = &letters[word * LONGEST];
        if (textbook)
            bubble_sort_watched(characters, lengths[word], nullptr, nullptr);
        else
            bubble_sort(characters, lengths[word]);
    }
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;

    unsigned long checksum = 0;
    for (char c : letters)
        checksum = checksum * 31 + static_cast<unsigned char>(c);
    std::printf("%.1f %lu\n", took.count(), checksum);
    return 0;
}
