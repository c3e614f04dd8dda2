// Loads the list of the working directory and the items' options beside it
// as the program does, prints the options file's state and what the user is
// told about it, then saves both once. The tests run it as another user.
// Exit code 0: the list was saved; 1: it was not.

#include "app/config.h"
#include "app/itemoptionsfile.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Configuration config;
    ListFile list = loadConfig(config);
    ItemOptionsFile options = loadItemOptions(list.path, config.launchList);
    const char *states[] = {"sound", "damaged", "newer", "unreadable", "refused", "unused"};
    std::printf("%s\n%s\n", states[int(options.state)], qPrintable(options.message()));
    if (!config.launchList.isEmpty())
        config.launchList.removeLast();
    const SaveOutcome saved = saveConfigTo(list, config);
    if (!saved.saved) {
        std::fprintf(stderr, "%s\n", qPrintable(saved.error));
        return 1;
    }
    saveItemOptions(options, config.launchList);
    return 0;
}
