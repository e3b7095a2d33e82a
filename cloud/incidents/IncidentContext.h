#pragma once

// The records of an incident's modules and processes that travel with a created or patched cloud incident.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/KelvoProcessIdentifier.h"

namespace kelvo_incidents
{

// One executable module as the database knows it; calendar times are UTC.
struct ModuleContext
{
    utils::UniqueModuleIdentifier identifier;
    std::int64_t moduleId = 0;
    std::string name;
    std::optional<std::int32_t> reputation;
    std::optional<std::int32_t> signType;
    std::optional<std::int32_t> whitelistType;
    std::optional<std::string> signerName;
    std::optional<std::string> internalFileName;
    std::optional<std::string> companyName;
    std::optional<std::string> productName;
    std::optional<std::string> fileVersion;
    std::optional<std::uint64_t> sizeInBytes;
    std::optional<std::string> productVersion;
    std::optional<std::string> packerName;
    std::optional<std::string> sfxName;
    bool markedAsSafe = false;
    std::optional<std::tm> lastNearMissReport;
    std::optional<std::string> originalFileName;
    std::optional<bool> blocked;
    std::optional<std::int32_t> popularity;
    std::optional<std::string> description;
    std::optional<std::tm> firstSeen;
    std::optional<std::string> path;
    std::unordered_set<std::string> knownNames;
};

// The parent or dropper of a process.
struct RelatedProcess
{
    std::int32_t pid = 0;
    boost::uuids::uuid processUuid{};
    std::string name;
};

// One process as the database knows it; times are 100-ns ticks since 1970 UTC.
struct ProcessContext
{
    da::KelvoProcessIdentifier identifier;
    std::int64_t processId = 0;
    utils::UniqueModuleIdentifier moduleIdentifier;
    std::string commandLine;
    std::string user;
    std::int32_t pid = 0;
    std::int64_t timeStarted = 0;
    std::optional<std::int64_t> timeEnded;
    std::string name;
    std::string path;
    bool compromised = false;
    std::string shortcut;
    std::int32_t integrityLevel = 0;
    std::optional<RelatedProcess> parent;
    std::optional<RelatedProcess> dropper;
    std::optional<ModuleContext> module;
    std::vector<ModuleContext> loadedLibraries;
};

struct IncidentContext
{
    // Each module once; found by SHA-1 or by SHA-256.
    std::vector<ModuleContext> modules;
    std::unordered_map<da::KelvoProcessIdentifier, ProcessContext, da::KelvoProcessIdentifierHash> processes;
    // The incident's own objects, which are written; the records above may hold more.
    std::unordered_set<utils::UniqueModuleIdentifier> incidentModules;
    std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash> incidentProcesses;

    // The record of a module that shares a digest with the identifier, or null.
    const ModuleContext* findModule(const utils::UniqueModuleIdentifier& identifier) const;
};

}  // namespace kelvo_incidents
