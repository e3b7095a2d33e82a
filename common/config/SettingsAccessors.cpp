/*
 * Reads single server settings from the ConfigurationManager that the caller passes in, and keeps
 * no state of its own. A getter with a default returns it when the key has no value, while the two
 * identity getters return an optional, so their callers must handle absence. The pointer is
 * dereferenced unchecked and must not be null. Only the clearing function at the end writes; it
 * uses the same key as the getter for the pending flag, so the two spellings must stay equal.
 */
#include "common/config/SettingsAccessors.h"

#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"

namespace utils
{

std::uint32_t getFilterOutDatabaseEvents(const ConfigurationManager* configuration)
{
    return configuration->getUIntAtPath("Server.filterOutDatabaseEvents", 0);
}

utils::Ticks getMaxQueryExecutionHintTime(const ConfigurationManager* configuration)
{
    // The default is a raw tick count, so a change to the period of Ticks would change how long it
    // lasts.
    return configuration->getDurationAtPath("Server.MaxQueryExecutionHintTime", utils::Ticks(3'000'000'000));
}

bool isEdrDataMigrated(const ConfigurationManager* configuration)
{
    return configuration->getBoolAtPath("Server.EdrDataMigrated", false);
}

bool isDatabaseIdRegenerationPending(const ConfigurationManager* configuration)
{
    return configuration->getBoolAtPath("Server.OnetimeDbIdResetAfterMigration", false);
}

bool isCloudServer(const ConfigurationManager* configuration)
{
    return configuration->getBoolAtPath("Server.Cloud", false);
}

bool isRemovedMachinesExclusionEnabled(const ConfigurationManager* configuration)
{
    return configuration->getBool("Server", "ExcludeRemovedMachinesObjects", true);
}

std::optional<std::string> getServerIdentity(const ConfigurationManager* configuration)
{
    if (auto uuid = configuration->findValue("TalisoServer.VqUuid"))
        return uuid;
    // Reached only when the first key is absent; with neither key present the caller gets an empty
    // optional.
    return configuration->findValue("Server.DatabaseId");
}

std::optional<std::string> getConsoleServerUuid(const ConfigurationManager* configuration)
{
    return configuration->findValue("TalisoServer.Uuid");
}

void clearDatabaseIdRegenerationPending(ConfigurationManager* configuration)
{
    // Without a policy unit nothing is written, and the flag keeps reading as before.
    if (auto* policy = configuration->policyUnit())
        policy->setValue("Server.OnetimeDbIdResetAfterMigration", false);
}

}  // namespace utils
