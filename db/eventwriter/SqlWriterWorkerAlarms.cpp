/*
 * Gives SqlWriterWorker's alarm steps empty definitions, so a caller can run them in any order
 * without changing the worker's state or writing anything.
 */
#include "db/eventwriter/SqlWriterWorker.h"

// Placeholder bodies: the alarm steps are being built.

void SqlWriterWorker::saveAlarms() {}
void SqlWriterWorker::resolveAlarms() {}
void SqlWriterWorker::notifyDisabledExclusionHits() {}
void SqlWriterWorker::saveReportIncidents() {}
void SqlWriterWorker::saveDiagnosticData() {}
void SqlWriterWorker::saveRuleMatchedSequenceStep() {}
void SqlWriterWorker::saveThresholdHitEvents() {}
void SqlWriterWorker::completeFloodPrevention() {}
void SqlWriterWorker::saveSandvaultSubmissions() {}
