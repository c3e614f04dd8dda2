// Preloaded into a child process: a user database whose accounts cannot be
// listed, as a directory service answers that has listing turned off or
// cannot be reached. Looking up one account still works.
#include <cerrno>
#include <cstddef>

struct passwd;

extern "C" {

passwd *getpwent()
{
    errno = EIO;
    return nullptr;
}

int getpwent_r(passwd *, char *, std::size_t, passwd **result)
{
    *result = nullptr;
    return EIO;
}
}
