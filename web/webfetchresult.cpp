/*
 * Constructs a result that starts from the class's default member values.
 */
#include "web/webfetchresult.h"

WebfetchResult::WebfetchResult() = default;
