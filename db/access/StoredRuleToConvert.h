#pragma once

#include <cstdint>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

namespace da
{

// One stored rule or exclusion as a database upgrade reads it to convert it to the current rule form.
struct StoredRuleToConvert
{
    ah::DatabaseObjectType kind = ah::DatabaseObjectType::Rule;
    std::int32_t id = 0;
    // The id the object's targets are stored under: the family of a rule, the exclusion itself.
    std::int32_t targetsOwnerId = 0;
    // Whether the definition is read at all; one that is not reaches the converters as an empty document.
    bool load = true;
    // A rule whose flags carry bit 0x80; it is counted apart.
    bool flagged = false;
    std::string definition;
    // The console user who created it; nil for the built-in content.
    boost::uuids::uuid creatorUuid{};
};

}  // namespace da
