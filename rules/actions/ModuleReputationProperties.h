#pragma once

#include "rules/actions/ReputationSettings.h"

#include <cstdint>
#include <optional>

namespace utils
{
class ConfigurationManager;
}
namespace cloudutils
{
class IModuleInfoCache;
}
class IReporting;
namespace utils
{
class UniqueModuleIdentifier;
}

namespace events
{
struct ProcessInfo;
}  // namespace events

namespace cloudutils
{
struct CloudData;
}

namespace rules
{

// Answers, before a rule's action runs, whether a module is untrusted by the cloud reputation and
// whether the administrator's exceptions allow the action on a trusted one. Reads only what the
// module information cache already holds; every decision is logged, since the log is how an
// administrator learns why an action did or did not run.
class ModuleReputationProperties
{
public:
    ModuleReputationProperties(IReporting& reporting, cloudutils::IModuleInfoCache* cache, ReputationSettings settings);

    // Reads the reputation settings of the configuration's role.
    static ReputationSettings load(const utils::ConfigurationManager& configuration);

    // The score of a reputation answer: defined only when reputation and status are both present.
    static std::optional<std::int64_t> reputationScore(const cloudutils::CloudData& data);

    // Whether the module with `hashes` (the process's own executable or another module) is
    // untrusted; a module the service does not know counts as untrusted only with
    // missingIsUntrusted. Missing data answers false.
    bool isUntrusted(const events::ProcessInfo& process, std::int32_t ruleId,
                     const utils::UniqueModuleIdentifier& hashes, bool missingIsUntrusted) const;

    // Whether the process's executable is excepted from the reputation check.
    bool hasReputationException(const events::ProcessInfo& process, std::int32_t ruleId) const;

    const ReputationSettings& settings() const noexcept { return m_settings; }

private:
    IReporting& m_reporting;
    cloudutils::IModuleInfoCache* m_cache;
    ReputationSettings m_settings;
};

}  // namespace rules
