#include "web/webfetch.h"
