#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "web/settings/ServerInfoHandler.h"
#include "web/settings/StagedFiles.h"
#include "web/settings/StagedSettings.h"

namespace web
{

// One settings save: what the sections staged, and what the running server does once it is stored.
struct ServerInfoHandler::Save
{
    Save(utils::JsonValuePtr parsed, utils::ConfigurationUnit* unit, utils::CredentialsStore* credentials)
        : root(std::move(parsed)), body(root->asObject()), staged(unit, credentials)
    {
    }

    utils::JsonValuePtr root;
    const utils::JsonObject& body;
    StagedSettings staged;
    // Certificate files, put in place together with the settings that name them.
    StagedFiles files;
    std::string message;
    bool restartRequired = false;
    int current = 0;
    std::vector<int> present;

    // What the running server does once the changes are stored.
    std::optional<std::size_t> poolThreads;
    std::optional<StorageDays> storageDays;
    bool purge = false;
    std::optional<std::uint32_t> newEventFilterMask;
    bool filterProcessesWithoutEvents = false;
    bool webhooks = false;
};

}  // namespace web
