// Saves list <count> (see savedlist.h) to settings.tsdat of the working
// directory once, as the program does, and says on standard error why not
// when it could not. Exit code 0: saved; 1: not saved. The tests run it as
// another user or inside a mount namespace of its own.

#include "stress/savedlist.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const SaveOutcome outcome =
        saveConfigTo(configFilePath(), savedConfig(QByteArray(argv[1]).toInt()));
    if (!outcome.saved)
        std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
    return outcome.saved ? 0 : 1;
}
