#pragma once

#include <cstdint>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/CloudConnectDetection.h"

namespace da
{

// The detections of the cloud connect API. The calling rules are those of IDataAccess.
class ICloudConnectDetectionsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~ICloudConnectDetectionsData() = default;

    // Detections of the cloud connect API.
    // The newest detection id on the computers of the groups; true and the output untouched without a
    // group (the caller may see nothing) or without a detection.
    virtual bool getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>& groupIds, std::int32_t* id) = 0;
    // The detection with this UUID; false, and the record untouched, when none is stored.
    virtual bool getDetectionForKorvanConnect(const boost::uuids::uuid& uuid, da::ConnectDetection* detection) = 0;
    // One page of detections after request.lastId in id order, and how many the filter matches without
    // paging; without a group true, with the outputs untouched.
    virtual bool getDetectionListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                  const da::ConnectDetectionsRequest& request,
                                                  std::vector<da::ConnectDetection>* detections,
                                                  std::uint64_t* totalCount, bool excludeRemovedComputers) = 0;
    // The next slice of second-generation detections after the cursor, in id order; without a group true,
    // with the output untouched.
    virtual bool getDetectionDeltaV2ListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                         const da::ConnectDetectionsDeltaRequest& request,
                                                         std::vector<da::ConnectDetectionV2>* detections) = 0;
    // The second-generation detections of these UUIDs that the groups may see.
    virtual bool getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                     const std::vector<boost::uuids::uuid>& uuids,
                                                     std::vector<da::ConnectDetectionV2>* detections) = 0;
};

}  // namespace da
