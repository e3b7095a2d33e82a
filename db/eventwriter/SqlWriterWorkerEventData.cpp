#include "db/eventwriter/SqlWriterWorker.h"

// Placeholder: the set-based per-kind steps are being built.

void SqlWriterWorker::insertEventsAdditionalData()
{
    saveRecordByRecordEventsData();
}
