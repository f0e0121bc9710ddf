/* libstdc++'s headers, configured for glibc, test the glibc version: musl is none. */
#define __GLIBC_PREREQ(major, minor) 0
