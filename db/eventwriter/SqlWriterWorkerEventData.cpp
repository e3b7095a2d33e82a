#include "db/eventwriter/SqlWriterWorker.h"

// Placeholder: the set-based per-kind steps are being built; they take their places in this order.

void SqlWriterWorker::insertEventsAdditionalData()
{
    saveAmsiTriggerEventsData();
    saveVolumeShadowCopyDeleteEventsData();
    saveWmiPersistenceEvents();
    saveWmiExecutionEvents();
    saveWinServicesActivityEvents();
    saveWinScheduledTaskEvents();
    saveUSBMountEventsData();
}
