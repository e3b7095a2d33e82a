#pragma once

#include "db/access/DataAreaSupplier.h"

namespace da
{
class IAlarmLookupsData;
class IAlarmRecordsData;
class ICloudConnectDetectionsData;
class IConsoleExclusionsData;
class IModuleInformationData;
class IProcessesData;
}  // namespace da

namespace vq::server::connect_integration
{

// The data-access areas the connect API's services read, one supplier per service: each service sees only
// the areas its calls go through, and the host's tests hand it fakes.
struct ConnectDataSuppliers
{
    da::DataAreaSupplier<da::IConsoleExclusionsData> exclusions;
    da::DataAreaSupplier<da::ICloudConnectDetectionsData> detectionsV2;
    da::DataAreasSupplier<da::IAlarmRecordsData, da::IProcessesData> processes;
    da::DataAreasSupplier<da::IAlarmLookupsData, da::IAlarmRecordsData, da::ICloudConnectDetectionsData> detections;
    da::DataAreaSupplier<da::IModuleInformationData> modules;
    da::DataAreasSupplier<da::IAlarmRecordsData, da::IAlarmLookupsData> detectionGroups;
};

}  // namespace vq::server::connect_integration
