#ifndef TERMINAL_TEXTS_H
#define TERMINAL_TEXTS_H

#include <string_view>

// What the program writes itself where no command processor clears the console or waits for a
// key: a POSIX terminal and the page.

// The scrollback too, as Windows' cls clears the whole buffer and clear(1) sends \033[3J.
inline constexpr std::string_view CLEAR_SCREEN = "\033[H\033[2J\033[3J";
// The request that Windows' pause shows.
inline constexpr std::string_view KEY_REQUEST = "Premere un tasto per continuare . . . ";

#endif
