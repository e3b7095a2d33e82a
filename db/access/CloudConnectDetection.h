#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

namespace da
{

// A detection as the first generation of the cloud connect API shows it.
struct ConnectDetection
{
    // The process path below its location: the API server renders it with the location's prefix, which
    // the event model above this layer knows.
    std::uint32_t processPathKind = 0;
    std::string processPath;
    std::string circumstances;
    boost::uuids::uuid deviceUuid{};
    std::string userName;
    std::int32_t protocol = 0;
    std::string localAddress;
    std::int32_t localPort = 0;
    std::string remoteAddress;
    std::uint16_t remotePort = 0;
    std::tm occurTime{};
    std::int32_t executedActions = 0;
    std::string displayName;
    utils::UniqueModuleIdentifier hashes;
    std::string objectUrl;
    std::int32_t severityScore = 0;
    boost::uuids::uuid uuid{};
    std::int32_t category = 0;
    std::int32_t id = 0;
};

// The filter of one page of first-generation detections; lastId is -1 for the first page.
struct ConnectDetectionsRequest
{
    std::optional<boost::uuids::uuid> deviceUuid;
    std::int32_t lastId = -1;
    std::int32_t pageSize = 0;
    std::optional<utils::TimePoint> from;
    std::optional<utils::TimePoint> to;
};

// A detection as the second generation of the cloud connect API shows it.
struct ConnectDetectionV2
{
    bool resolved = false;
    std::int32_t executedActions = 0;
    boost::uuids::uuid uuid{};
    std::int32_t category = 0;
    std::string displayName;
    std::string objectName;
    std::string circumstances;
    // The rule's XML text, for the API server to describe the detection when circumstances is empty.
    std::string ruleDefinition;
    utils::UniqueModuleIdentifier hashes;
    boost::uuids::uuid ruleUuid{};
    std::int32_t severityScore = 0;
    std::tm creationTime{};
    std::tm triggerTime{};
    std::string userName;
    std::int32_t triggeringEventType = 0;
    std::string triggeringEventData;
    std::int64_t processId = 0;
    std::string processCommandLine;
    // As in ConnectDetection: rendered with its location's prefix by the API server.
    std::uint32_t processPathKind = 0;
    std::string processPath;
    std::string deviceName;
    boost::uuids::uuid deviceUuid{};
    std::int32_t id = 0;
};

// The next slice of second-generation detections: at most limit after lastId (-1 from the start).
// One page of detections and how many the filter matches without paging.
struct ConnectDetectionsPage
{
    std::vector<ConnectDetection> detections;
    std::uint64_t totalCount = 0;
};

struct ConnectDetectionsDeltaRequest
{
    std::int32_t limit = 0;
    std::int32_t lastId = -1;
};

}  // namespace da
