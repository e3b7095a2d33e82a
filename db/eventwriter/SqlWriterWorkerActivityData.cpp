#include "db/eventwriter/SqlWriterWorker.h"

// Placeholder bodies: the record-by-record per-kind steps are being built.

void SqlWriterWorker::saveAmsiTriggerEventsData() {}
void SqlWriterWorker::saveVolumeShadowCopyDeleteEventsData() {}
void SqlWriterWorker::saveWmiPersistenceEvents() {}
void SqlWriterWorker::saveWmiExecutionEvents() {}
void SqlWriterWorker::saveWinServicesActivityEvents() {}
void SqlWriterWorker::saveWinScheduledTaskEvents() {}
void SqlWriterWorker::saveUSBMountEventsData() {}
