#include "db/eventwriter/SqlWriterWorker.h"

// Placeholder: the record-by-record per-kind steps are being built.

void SqlWriterWorker::saveRecordByRecordEventsData() {}
