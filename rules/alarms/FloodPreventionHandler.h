#pragma once

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"
#include "rules/alarms/ExclusionFamilies.h"
#include "rules/alarms/FloodPreventionSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace da
{
class IAlarmFloodData;
}  // namespace da

namespace rules
{

// The process-wide service behind alarm flood prevention: settings, rules that may not be excluded
// automatically, the hashes of existing exclusions, mute decisions shared by all uploads and the
// families of rules. Every operation may be called from any thread.
class FloodPreventionHandler
{
public:
    virtual ~FloodPreventionHandler() = default;

    virtual const FloodPreventionSettings& settings() const = 0;

    // Drops expired mute decisions and the family cache, then reloads the forbidden rules and, when
    // asked, the exclusion hashes, through one new object of `data`. True when every requested reload
    // succeeded; a failed reload keeps what was loaded before.
    virtual bool refresh(const da::DataAreaSupplier<da::IAlarmFloodData>& data, bool reloadExclusionHashes) = 0;

    // The normalised hash of an exclusion's "definition" element; nothing when the text is no XML or
    // has no such element.
    virtual std::optional<DefinitionHash> hashExclusionDefinition(const std::string& exclusionXml) const = 0;

    // The exclusions whose definition has this hash (a copy; empty when none).
    virtual std::vector<ExclusionFamilies> findExclusionsByHash(const DefinitionHash& hash) const = 0;

    // Records an exclusion under its hash. False without effect for no hash; otherwise true when the
    // hash was new.
    virtual bool addExclusionHash(const std::optional<DefinitionHash>& hash, ExclusionFamilies exclusion) = 0;

    virtual bool isRuleForbidden(std::int32_t ruleId) const = 0;

    // The stored decision for an alarm key while it is still in force.
    virtual std::optional<std::uint8_t> getMuteDecision(std::uint64_t alarmKeyHash) const = 0;

    // Stores a decision in force for `lifetime` from now; true when the key was new.
    virtual bool setMuteDecision(std::uint64_t alarmKeyHash, utils::Ticks lifetime, std::uint8_t decision) = 0;

    // The rule's family id (the rule id itself when the database knows none), cached until the next
    // refresh. Exceptions of the data access pass.
    virtual std::int32_t getRuleFamilyId(da::IAlarmFloodData& dataAccess, std::int32_t ruleId) = 0;
};

// Reads and validates the settings (throws std::runtime_error for invalid ones) and, with data (not empty),
// loads the forbidden rules and the exclusion hashes before returning. The mute decisions' lifetimes are
// measured with time's wall clock.
std::unique_ptr<FloodPreventionHandler>
createFloodPreventionHandler(IReporting& reporting, const utils::ConfigurationManager& configuration,
                             const da::DataAreaSupplier<da::IAlarmFloodData>& data, utils::ITimeSource& time);

}  // namespace rules
