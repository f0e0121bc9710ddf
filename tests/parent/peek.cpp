/*
 * Includes the console header on its own, then exits at once with status 0.
 */
#include "console.h"

int main()
{
    return 0;
}
