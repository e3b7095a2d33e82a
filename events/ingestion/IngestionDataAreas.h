#pragma once

#include "db/access/DataAreaSupplier.h"

namespace da
{
class IDatabaseServerData;
class IGroupsData;
class IPerformanceStatsData;
class IPurgeData;
class IRulesVersionsData;
class IStoredRulesData;
}  // namespace da

namespace events
{

// The database areas the upload road reads and writes, each supplier making a new object for one use.
struct IngestionDataAreas
{
    // The server's own database id.
    da::DataAreaSupplier<da::IDatabaseServerData> server;
    // The state of the last purge.
    da::DataAreaSupplier<da::IPurgeData> purges;
    // Whether a computer's group is removed.
    da::DataAreaSupplier<da::IGroupsData> groups;
    // The rules' revision and the families changed since an agent's, read on one object by a cycle.
    da::DataAreasSupplier<da::IRulesVersionsData, da::IStoredRulesData> rules;
    // Where the once-a-minute measurement is stored.
    da::DataAreaSupplier<da::IPerformanceStatsData> performance;
};

}  // namespace events
