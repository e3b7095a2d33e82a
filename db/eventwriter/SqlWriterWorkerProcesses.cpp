/*
 * Answers process lookups with whatever da::noProcessReference() gives, regardless of the process,
 * time or flag passed. The marked lookup goes through the plain one, so both answer alike. The
 * tracking, counting and save steps have empty bodies and leave the references they receive
 * untouched.
 */
#include "db/eventwriter/ExistingProcessReference.h"
#include "db/eventwriter/SqlWriterWorker.h"

// Placeholder bodies: the process lookups, lifetime steps and per-process records are being built.

std::shared_ptr<ProcessReference> SqlWriterWorker::getProcessReference(events::ProcessInfo*, std::int64_t, std::int32_t)
{
    // None of the three arguments is read, so a null process info is accepted here.
    return da::noProcessReference();
}

std::shared_ptr<ProcessReference> SqlWriterWorker::getMarkedProcessReference(events::ProcessInfo* info,
                                                                             std::int64_t time, bool)
{
    // The bool stops here and the third argument is fixed at 0: a marked lookup at time 500
    // becomes getProcessReference(info, 500, 0).
    return getProcessReference(info, time, 0);
}

void SqlWriterWorker::recordProcessEnd(std::size_t, const std::shared_ptr<ProcessReference>&, std::int32_t) {}
void SqlWriterWorker::trackScriptChild(const std::shared_ptr<ProcessReference>&,
                                       const std::shared_ptr<ProcessReference>&)
{
}
void SqlWriterWorker::trackScriptUrl(const std::shared_ptr<ProcessReference>&, std::u16string_view) {}
void SqlWriterWorker::feedProcessStatistics(const events::BaseEvent&, const std::shared_ptr<ProcessReference>&) {}
void SqlWriterWorker::countSubprocess(const std::shared_ptr<ProcessReference>&) {}

void SqlWriterWorker::filterNewProcesses() {}
void SqlWriterWorker::saveProcessEnds() {}
void SqlWriterWorker::saveScripts() {}
void SqlWriterWorker::saveProcessesFlags() {}
void SqlWriterWorker::saveCompromisedProcesses() {}
void SqlWriterWorker::saveProcessStatistics() {}
void SqlWriterWorker::saveProcessAccess() {}
void SqlWriterWorker::saveProcessSuspiciousModules() {}
