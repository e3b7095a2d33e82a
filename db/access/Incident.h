#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/incidents/IncidentVocabulary.h"
#include "db/access/LocalizedName.h"

namespace da
{

// A console user named by UUID and display name: the author or assignee of an incident.
struct UuidAndName
{
    boost::uuids::uuid uuid{};
    std::string name;
};

// One incident as its views show it; the caller writes its identity.
struct Incident
{
    std::string name;
    std::string description;
    std::string recommendedActions;
    incidents::IncidentStatus status = incidents::IncidentStatus::Open;
    incidents::IncidentSeverity severity = incidents::IncidentSeverity::Low;
    bool investigatedByKorvan = false;
    UuidAndName author;
    UuidAndName assignee;
    std::uint64_t modulesCount = 0;
    std::uint64_t computersCount = 0;
    std::uint64_t alarmsCount = 0;
    std::uint64_t processesCount = 0;
    std::vector<LocalizedName> tags;
    std::int32_t accessGroup = 0;
    std::string accessGroupPath;
    std::tm creationTime{};  // UTC; a year field of 0 is unset
    bool supportsAiChatbot = false;
    std::optional<incidents::IncidentStatusReason> statusReason;
};

}  // namespace da
