#ifndef PLATFORM_H
#define PLATFORM_H

// The little that differs from one system to another: the raw standard streams, clearing the
// console and waiting for a key. Each system implements it in files of its own, named for the
// system and their job (platform_posix.cpp, key_wait_posix.cpp), on top of the console.

// Decides once, at start, what the standard streams are, and starts the console on them.
void start_platform();

void clear_console();
void wait_for_key();

#endif
