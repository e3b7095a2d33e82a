/*
 * Turns a module seen in an event into a shared reference by registering its path with the
 * worker's workerReferences. The reporting, statistics and save steps have empty bodies, so
 * calling them reads no argument and changes no state.
 */
#include "db/eventwriter/ModuleReference.h"
#include "db/eventwriter/SqlWriterWorker.h"
#include "events/model/PrefixedPath.h"

// Placeholder bodies: the module steps are being built.

std::shared_ptr<ModuleReference>
SqlWriterWorker::lookupModule(std::int64_t time, const utils::UniqueModuleIdentifier& identifier, bool firstFlag,
                              bool secondFlag, const events::PrefixedPath& path, std::int32_t pathSource)
{
    // The plain 64-bit time is wrapped as a tick count without conversion, so callers must pass
    // ticks. The two flags are adjacent bools: swapping them still compiles.
    return workerReferences.registerModuleAtPath(utils::TimePoint(utils::Ticks(time)), identifier, firstFlag,
                                                 secondFlag, path, pathSource);
}

void SqlWriterWorker::reportModuleEvent(std::int64_t, const std::shared_ptr<ModuleReference>&, std::int64_t) {}
void SqlWriterWorker::feedModuleStatistics(const events::BaseEvent&, const std::shared_ptr<ModuleReference>&) {}

void SqlWriterWorker::initModuleCache() {}
void SqlWriterWorker::saveModules() {}
void SqlWriterWorker::saveModuleOrigins() {}
void SqlWriterWorker::saveModuleStatistics() {}
void SqlWriterWorker::saveModuleFileOrigins() {}
void SqlWriterWorker::saveModulesMetadata() {}
void SqlWriterWorker::saveModuleReputations() {}
void SqlWriterWorker::saveModulePaths() {}
void SqlWriterWorker::saveSeenModules() {}
void SqlWriterWorker::saveLoadedModules() {}
void SqlWriterWorker::saveModuleDrops() {}
