// The command people run. Most later starts on a list only ask the program
// already running to show its window or to run the list, and the full
// program would spend most of such a start having the dynamic loader map
// its GUI libraries before it could even ask. So this small program, which
// links nothing but Qt Core and Network, asks first and ends when the
// running program accepts. In every other case it becomes the full program
// (same process, arguments and environment), which decides everything
// itself as if this front had never run.
#include "app/config.h"
#include "app/instanceguard.h"
#include "app/instancekey.h"
#include "frontconfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// How long the running program may take to answer. Longer than any busy
// moment of a healthy program; a program that takes longer is left to the
// full program's own patience.
constexpr int AnswerLimitMs = 2000;

// Asks the running program, if any, to take this start's request over.
// Everything it opened is closed again when it returns.
bool handedOver(const InstanceMessage::Request &request)
{
    InstanceGuard guard(configFilePath());
    return guard.handOver(request, AnswerLimitMs);
}

// The full program: where the installation puts it relative to this
// command, or where the build tree does.
QByteArray fullProgramPath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return QByteArray();
    const QString ownDir = QFileInfo(QFile::decodeName(QByteArray(self, int(length)))).path();
    const QString installed =
        QDir::cleanPath(ownDir + QLatin1Char('/') + QStringLiteral(TESSALDRIN_GUI_FROM_FRONT));
    if (QFileInfo(installed).isFile())
        return QFile::encodeName(installed);
    return QFile::encodeName(QDir::cleanPath(ownDir + QLatin1Char('/') +
                                             QStringLiteral(TESSALDRIN_GUI_FROM_BUILT_FRONT)));
}

} // namespace

int main(int argc, char *argv[])
{
    const InstanceMessage::Request request = InstanceMessage::requestFor(argc, argv);
    if (handedOver(request))
        return 0;
    // The full program asks again with the same id: should the running
    // program read this start's request after all, it carries it out once.
    qputenv(InstanceKey::RequestIdVariable, request.id);

    const QByteArray program = fullProgramPath();
    if (program.isEmpty()) {
        std::fprintf(stderr, "Tessaldrin cannot find its own location: %s\n", std::strerror(errno));
        return 1;
    }
    ::execv(program.constData(), argv);
    std::fprintf(stderr, "Tessaldrin cannot start %s: %s\n", program.constData(),
                 std::strerror(errno));
    return 1;
}
