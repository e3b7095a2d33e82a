#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/ProcessTree.h"

namespace da
{

// The two further modules an event concerns (a target process's image, a loaded or dropped module).
struct DetectionTelemetryHashes
{
    utils::UniqueModuleIdentifier firstModule;
    utils::UniqueModuleIdentifier secondModule;
};

// One sampled detection of the detections telemetry: the rule, the event and its process chain, and how
// many detections the rule and its module raised in the sampled range.
struct DetectionTelemetryInfo
{
    std::int64_t eventId = 0;
    // The event's description texts as a JSON array.
    std::string eventArguments;
    // The label of the event's operation; empty without one.
    std::string eventOperation;
    boost::uuids::uuid ruleUuid{};
    std::int64_t processId = 0;
    // The process first, then its ancestors, nearest first.
    std::vector<DetectionProcessTelemetryInfo> ancestors;
    std::vector<DetectionProcessTelemetryInfo> children;
    std::optional<DetectionTelemetryHashes> additionalHashes;
    std::int64_t alarmsCount = 0;
    std::int64_t ruleAlarmsCount = 0;
    std::int64_t ruleModuleAlarmsCount = 0;
    std::uint32_t edrserverModuleBuild = 0;
    bool hasIncident = false;
    std::string ruleName;
};

}  // namespace da
