/*
 * Registers two compiled-in resource collections, which a static library leaves undone.
 */
#include "files/resources.h"

#include <QtGlobal>

void initResources()
{
    Q_INIT_RESOURCE(files);
    Q_INIT_RESOURCE(version);
}
