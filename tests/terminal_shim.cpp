// Preloaded into the program by the terminal tests, to make the moments around the key wait
// happen on purpose rather than by luck. BUBBLE_SORT_SHIM names what it does, one or more of
// these joined by +:
//   tcgetattr-fails        reading the terminal's settings fails;
//   tcsetattr-fails        entering key mode fails (putting settings back still works);
//   stop-in-key-mode       SIGTSTP comes as soon as key mode is entered, from inside the call
//                          that enters it;
//   stop-after-failed-read SIGTSTP comes after every read of standard input that fails, before
//                          the program can look at errno;
//   stop-before-settings-read SIGTSTP comes as the terminal's settings are first read, before
//                          the call reads them;
//   nonblocking-input      standard input gets O_NONBLOCK as the program starts, on the file
//                          description that it shares with the shell;
//   hup-as-caught          SIGHUP comes as soon as the program sets a handler for it, from
//                          inside the call, before it can look at what the signal did before.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool shim_is(const char *mode)
{
    const char *shim = std::getenv("BUBBLE_SORT_SHIM");
    return shim != nullptr && std::strstr(shim, mode) != nullptr;
}

bool enters_key_mode(const termios *settings)
{
    return (settings->c_lflag & ICANON) == 0;
}

[[gnu::constructor]] void set_input_non_blocking()
{
    if (shim_is("nonblocking-input"))
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
}

} // namespace

extern "C" int tcgetattr(int descriptor, termios *settings)
{
    using real_function = int (*)(int, termios *);
    static auto real = reinterpret_cast<real_function>(dlsym(RTLD_NEXT, "tcgetattr"));
    static bool stopped = false;
    if (shim_is("tcgetattr-fails")) {
        errno = EIO;
        return -1;
    }
    if (shim_is("stop-before-settings-read") && !stopped) {
        stopped = true;
        raise(SIGTSTP);
    }
    return real(descriptor, settings);
}

extern "C" int tcsetattr(int descriptor, int when, const termios *settings)
{
    using real_function = int (*)(int, int, const termios *);
    static auto real = reinterpret_cast<real_function>(dlsym(RTLD_NEXT, "tcsetattr"));
    static bool stopped = false;
    if (shim_is("tcsetattr-fails") && enters_key_mode(settings)) {
        errno = EIO;
        return -1;
    }
    int result = real(descriptor, when, settings);
    if (shim_is("stop-in-key-mode") && enters_key_mode(settings) && !stopped) {
        stopped = true;
        raise(SIGTSTP);
    }
    return result;
}

extern "C" ssize_t read(int descriptor, void *buffer, size_t size)
{
    using real_function = ssize_t (*)(int, void *, size_t);
    static auto real = reinterpret_cast<real_function>(dlsym(RTLD_NEXT, "read"));
    ssize_t got = real(descriptor, buffer, size);
    if (got < 0 && descriptor == STDIN_FILENO && shim_is("stop-after-failed-read"))
        raise(SIGTSTP);
    return got;
}

extern "C" int sigaction(int signal_number, const struct sigaction *action,
                         struct sigaction *before)
{
    using real_function = int (*)(int, const struct sigaction *, struct sigaction *);
    static auto real = reinterpret_cast<real_function>(dlsym(RTLD_NEXT, "sigaction"));
    int result = real(signal_number, action, before);
    if (shim_is("hup-as-caught") && signal_number == SIGHUP && action != nullptr &&
        action->sa_handler != SIG_IGN && action->sa_handler != SIG_DFL)
        raise(SIGHUP);
    return result;
}
