// Saves list 1, 2, 3, ... (see savedlist.h) over and over in the current
// directory until it is killed. Prints each count once it is committed.

#include "savedlist.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int limit = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    for (int count = 1; count <= limit; ++count) {
        if (saveConfigTo(configFilePath(), savedConfig(count)).saved) {
            std::printf("%d\n", count);
            std::fflush(stdout);
        }
    }
    return 0;
}
