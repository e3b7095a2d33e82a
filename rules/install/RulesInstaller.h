#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <pugixml.hpp>

#include "db/access/RuleFlags.h"
#include "rules/model/RuleMetadata.h"

class IReporting;

namespace da
{
class IStoredRulesData;
}  // namespace da

namespace rules
{
class IEdrModuleDocuments;
struct ModuleInstallContext;
}  // namespace rules

// Installs the built-in rules, exclusions and tags of the EDR data module. Database changes are made
// without an audit context: the built-in content is no one's action.
namespace rulesInstaller
{

// Document numbers of the data module.
inline constexpr int defaultRulesSet = 1;
inline constexpr int optionalRulesSet = 2;
inline constexpr int otherRulesSet = 3;
inline constexpr int exclusionsSet = 4;
inline constexpr int tagsDocument = 6;

// Rule flag bits the installer sets and tests.
inline constexpr std::uint32_t flagNew = 0x01;
inline constexpr std::uint32_t flagOptional = 0x02;
inline constexpr std::uint32_t flagNoDefinitionUuid = 0x08;
inline constexpr std::uint32_t flagSilent = 0x10;

inline constexpr const char* newTag = "New";
inline constexpr const char* updatedTag = "Updated";

using RuleTagsMap = std::map<boost::uuids::uuid, std::vector<std::string>>;

// The stored built-in rules by guid: the current ones, the removed ones and the newest stored score.
struct InstalledRulesState
{
    std::map<boost::uuids::uuid, std::int32_t> activeRules;
    std::map<boost::uuids::uuid, std::int32_t> removedRules;
    std::map<boost::uuids::uuid, std::int32_t> storedScores;
};

struct InstallDecision
{
    bool isNew = false;
    bool isUpdated = false;
    bool setEnabled = false;
    bool enabledValue = false;
};

// One rule read from the module, ready to be stored.
struct RuleInstallRecord
{
    bool isNew = false;
    bool setEnabled = false;
    bool enabledValue = false;
    rules::RuleMetadata metadata;
    std::string body;  // the rule element written raw, UTF-8
    da::RuleFlags flags;
    std::vector<int> targets;
    std::vector<std::string> tags;
};

// What installing the records did: the guids installed and the rules whose references must be enabled.
struct InstalledRules
{
    std::set<boost::uuids::uuid> guids;
    std::vector<int> enableReferencesOf;
};

// Installs the three rule sets: new, changed and gone rules, their enabled state, tags, targets and
// references. Throws std::runtime_error when a rule cannot be read or its stored state cannot be.
void installRules(IReporting& reporting, const rules::IEdrModuleDocuments& module,
                  const rules::ModuleInstallContext& context, bool convertIncidents);

// Adds, updates and deletes the built-in exclusions; one stored as deleted is never brought back.
void installExclusions(IReporting& reporting, const rules::IEdrModuleDocuments& module,
                       const rules::ModuleInstallContext& context);

// The tags of each rule guid from the children of the tags document's first element.
RuleTagsMap ruleGuidTagsMapFromXml(const pugi::xml_node& element, IReporting& reporting);

// Logs the progress of a set at about every quarter and at the end.
void reportProgress(std::uint32_t total, std::uint32_t current, int set, IReporting& reporting);

InstalledRulesState readInstalledRulesState(da::IStoredRulesData& dataAccess);

InstallDecision decideRuleInstall(int set, const InstalledRulesState& state, da::IStoredRulesData& dataAccess,
                                  IReporting& reporting, const boost::uuids::uuid& guid, const std::string& body,
                                  const rules::RuleMetadata& metadata, std::int32_t minimalScore);

// Reads one rule set of the module and appends its records. With convertIncidents the stored bodies are
// compared in their converted form.
void parseRuleDocument(int set, IReporting& reporting, const rules::IEdrModuleDocuments& module,
                       const rules::ModuleInstallContext& context, const InstalledRulesState& state,
                       const RuleTagsMap& tags, std::int32_t minimalScore, bool convertIncidents,
                       std::vector<RuleInstallRecord>& records);

// Whether the rule refers to a guid that no record holds.
bool hasInvalidRuleRefs(const RuleInstallRecord& record, const std::set<boost::uuids::uuid>& guids);

InstalledRules installRuleRecords(const std::vector<RuleInstallRecord>& records, IReporting& reporting,
                                  const rules::ModuleInstallContext& context, std::uint32_t build,
                                  bool convertIncidents);

}  // namespace rulesInstaller
