// The command people run. Most later starts on a list only ask the program
// already running to show its window or to run the list, and the full
// program would spend most of such a start having the dynamic loader map
// its libraries before it could even ask. So this small program, written
// against the C and POSIX libraries alone, asks first and ends when the
// running program accepts. In every other case it becomes the full program
// (same process, arguments and environment, plus the request's id), which
// decides everything itself and asks again with the same id, so that a
// request the running program took late is still carried out only once.
#include "app/instancekey.h"
#include "frontconfig.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long the running program may take to answer, all steps together.
// Longer than any busy moment of a healthy program; a program that takes
// longer is left to the full program's own patience.
constexpr long AnswerLimitMs = 2000;

// The line this start sends: the window shown (with the desktop's
// activation token, which lets the running program raise it) or the list
// run.
std::string requestLine(int argc, char *argv[], const std::string &id)
{
    bool oneClick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-oneclick") == 0)
            oneClick = true;
    }
    std::string line = std::string(InstanceKey::RequestPrefix) + id + ' ';
    if (oneClick)
        return line + InstanceKey::OneClickWord + '\n';
    line += InstanceKey::ShowWord;
    const char *token = std::getenv("XDG_ACTIVATION_TOKEN");
    if (!token || !token[0])
        token = std::getenv("DESKTOP_STARTUP_ID");
    if (token && InstanceKey::isTokenText(token, std::strlen(token)))
        line += std::string(" ") + token;
    return line + '\n';
}

// Asks the program running on this list, if any, to take the request over.
// True only when it said it did. A socket path too long for the address
// leaves the full program to find its own way to the running one.
bool handedOver(const std::string &line)
{
    const std::string runtime = InstanceKey::privateRuntimeDirectory();
    if (runtime.empty())
        return false;
    const std::string listPath = InstanceKey::absolutePath("settings.tsdat");
    const std::string socketPath = runtime + "/" + InstanceKey::keyFor(listPath) + ".socket";
    return InstanceKey::ask(socketPath, line, AnswerLimitMs, AnswerLimitMs) ==
           InstanceKey::Answer::Accepted;
}

// The full program: where the installation puts it relative to this
// command, or where the build tree does. Empty when this command cannot
// tell where it is itself.
std::string fullProgramPath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return std::string();
    const std::string ownDir = InstanceKey::folderOf(std::string(self, std::size_t(length)));
    const std::string installed = ownDir + "/" + TESSALDRIN_GUI_FROM_FRONT;
    struct stat info
    {
    };
    if (::stat(installed.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return installed;
    return ownDir + "/" + TESSALDRIN_GUI_FROM_BUILT_FRONT;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string id = InstanceKey::newRequestId();
    // Without an id (no random bytes to be had) nothing is asked here: the
    // full program makes its own request. Nor with a name the full program
    // would not keep: it refuses such a start, so no running program may
    // take it over either.
    if (!id.empty() &&
        InstanceKey::unkeptName("settings.tsdat").kind == InstanceKey::UnkeptName::Kind::None) {
        if (handedOver(requestLine(argc, argv, id)))
            return 0;
        ::setenv(InstanceKey::RequestIdVariable, id.c_str(), 1);
    }

    const std::string program = fullProgramPath();
    if (program.empty()) {
        std::fprintf(stderr, "Tessaldrin cannot find its own location: %s\n", std::strerror(errno));
        return 1;
    }
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "Tessaldrin cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
