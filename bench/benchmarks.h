#pragma once

#include "benchsupport.h"

// The groups of figures; each adds its rows to the table.
namespace Bench {

void startup(Table &table, const Options &options);
void configuration(Table &table, const Options &options);
void oneClickRun(Table &table, const Options &options);
void scheduler(Table &table, const Options &options);
void addingAnItem(Table &table, const Options &options);
void handOver(Table &table, const Options &options);

} // namespace Bench
