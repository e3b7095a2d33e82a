#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/CloudConnectDetection.h"

namespace da
{

// The detections of the cloud connect API. The calling rules are those of DataAreas.
class ICloudConnectDetectionsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~ICloudConnectDetectionsData() = default;

    // Detections of the cloud connect API.
    // The newest detection id on the computers of the groups; empty without a group (the caller may see
    // nothing) or without a detection.
    virtual std::optional<std::int32_t>
    getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>& groupIds) = 0;
    // The detection with this UUID; empty when none is stored.
    virtual std::optional<da::ConnectDetection> getDetectionForKorvanConnect(const boost::uuids::uuid& uuid) = 0;
    // One page of detections after request.lastId in id order, and how many the filter matches without
    // paging; an empty page without a group.
    virtual da::ConnectDetectionsPage getDetectionListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                                       const da::ConnectDetectionsRequest& request,
                                                                       bool excludeRemovedComputers) = 0;
    // The next slice of second-generation detections after the cursor, in id order; empty without a group.
    virtual std::vector<da::ConnectDetectionV2>
    getDetectionDeltaV2ListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                            const da::ConnectDetectionsDeltaRequest& request) = 0;
    // The second-generation detections of these UUIDs that the groups may see.
    virtual std::vector<da::ConnectDetectionV2>
    getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                        const std::vector<boost::uuids::uuid>& uuids) = 0;
};

}  // namespace da
