#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/utils/Ticks.h"

namespace utils
{

class ConfigurationManager;

// Settings read from many places, each with its key, type and default written once.
std::uint32_t getFilterOutDatabaseEvents(const ConfigurationManager* configuration);
utils::Ticks getMaxQueryExecutionHintTime(const ConfigurationManager* configuration);
bool isEdrDataMigrated(const ConfigurationManager* configuration);
bool isDatabaseIdRegenerationPending(const ConfigurationManager* configuration);
bool isCloudServer(const ConfigurationManager* configuration);
bool isRemovedMachinesExclusionEnabled(const ConfigurationManager* configuration);
// TalisoServer.VqUuid, else Server.DatabaseId (an empty value counts as present).
std::optional<std::string> getServerIdentity(const ConfigurationManager* configuration);
std::optional<std::string> getConsoleServerUuid(const ConfigurationManager* configuration);

// Sets Server.OnetimeDbIdResetAfterMigration to false in the policy unit (saved at the next synchronisation).
void clearDatabaseIdRegenerationPending(ConfigurationManager* configuration);

}  // namespace utils
