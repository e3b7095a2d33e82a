#pragma once

#include "console/sync/ITALISOProcessGroupsAndDevices.h"

namespace groups
{
class IGroupsManager;
}  // namespace groups
class IReporting;

namespace telemetry
{
class ITelemetryClient;
}

namespace console_sync
{

// The processor that mirrors the console's groups and computers into the server's groups model: it compares
// each snapshot with the previous one, logs what was added, removed or moved, and merges the snapshot into the
// model when anything changed or when the model changed on its own since the last merge. It reports the number
// of console computers to telemetry on every call. Nothing is owned; telemetry may be null.
console_sync::ITALISOProcessGroupsAndDevicesPtr makeTALISOGroupsManager(IReporting& reporting,
                                                                        groups::IGroupsManager* groupsManager,
                                                                        telemetry::ITelemetryClient* telemetry);

}  // namespace console_sync
