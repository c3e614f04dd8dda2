// Saves list <count> (see savedlist.h) to settings.tsdat of the working
// directory once, as the program does, and says on standard error why not
// when it could not. Exit code 0: saved; 1: not saved. The tests run it as
// another user or inside a mount namespace of its own.
//
// "configchild open <count>" first loads the list as the program does and
// prints its state and the number of items read on standard output, then
// saves list <count> through what loading found. "configchild load" loads
// only.

#include "stress/savedlist.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char *stateName(ListFile::State state)
{
    switch (state) {
    case ListFile::State::Sound:
        return "sound";
    case ListFile::State::Damaged:
        return "damaged";
    case ListFile::State::Unreadable:
        return "unreadable";
    case ListFile::State::Refused:
        return "refused";
    }
    return "?";
}

int report(const SaveOutcome &outcome)
{
    if (!outcome.saved)
        std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
    return outcome.saved ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A file size limit set by the test is to fail writes, not to end us.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "load") != 0)
        return report(saveConfigTo(configFilePath(), savedConfig(QByteArray(argv[1]).toInt())));
    if (argc < 2 || argc > 3)
        return 2;

    Configuration config;
    ListFile list = loadConfig(config);
    std::printf("%s %lld\n", stateName(list.state),
                static_cast<long long>(config.launchList.size()));
    std::fflush(stdout);
    if (!list.problem.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(list.problem));
    if (argc == 2)
        return 0;
    return report(saveConfigTo(list, savedConfig(QByteArray(argv[2]).toInt())));
}
