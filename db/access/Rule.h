#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/system/OsFamily.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/LocalizedName.h"
#include "db/access/RulesContentRecords.h"

namespace da
{

// One stored rule version as the rules page shows it. A rule read without values keeps the defaults:
// severity 2 with score 55, status 3 and any operating system.
struct Rule
{
    std::int32_t severity = 2;
    std::int32_t severityScore = 55;
    std::int32_t id = 0;
    std::int32_t ruleFamilyId = 0;
    boost::uuids::uuid guid{};
    std::string name;
    std::string message;
    std::string category;
    bool enabled = false;
    bool flag16 = false;
    std::int32_t status = 3;
    std::string author;
    bool valid = false;
    std::tm timestamp{};
    // The console user who created the rule; nil for the built-in rules.
    boost::uuids::uuid creatorUuid{};
    std::string description;
    std::string maliciousCauses;
    std::string benignCauses;
    std::string recommendedActions;
    machine_data::OsFamily osNameId = machine_data::OsFamily::Any;
    std::vector<MitreField> mitreFields;
    std::vector<LocalizedName> tags;
    std::int32_t actions = 0;
    std::optional<std::int32_t> usersActions;
    std::int32_t accessGroupId = -1;
    std::string accessGroupName;
    std::int64_t hitCount = 0;
    std::string changedBy;
    ah::ActionHistoryOperation changeType{};
    std::optional<std::tm> endMute;
    std::string xml;
    // Which alternative the rule's extended-incident definition holds: 0 none, 1 a sequence, 2 a
    // threshold. The definitions themselves belong to the rules library, above this one.
    std::size_t extendedIncidentRuleDefinitionIndex = 0;
    // A rule owned by the cloud rule service: its definition's and its own cloud UUID, and the targets (groups)
    // the cloud assigns it by UUID.
    std::optional<std::pair<boost::uuids::uuid, boost::uuids::uuid>> cloudIds;
    std::vector<boost::uuids::uuid> targetUuids;
};

}  // namespace da
