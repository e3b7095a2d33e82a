/*
 * Answers the cloud connect API's detection queries from the database over the shared data-access
 * core. A caller can look up one detection by UUID, page through first-generation detections, or
 * follow second-generation ones by id or by a batch of UUIDs. Apart from the single lookup, each
 * query takes the ids of the groups it is limited to.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/ICloudConnectDetectionsData.h"

namespace da
{

// ICloudConnectDetectionsData on the calling thread's connection of the shared core.
class CloudConnectDetectionsDataAccess : public virtual DataAccessArea, public virtual ICloudConnectDetectionsData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base: a class derived from this one has to pass it the core
    // itself.
    explicit CloudConnectDetectionsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    // Empty when no group is given or no detection is found, so the caller must not take a missing
    // id for zero.
    std::optional<std::int32_t>
    getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>& groupIds) override;
    std::optional<da::ConnectDetection> getDetectionForKorvanConnect(const boost::uuids::uuid& uuid) override;
    da::ConnectDetectionsPage getDetectionListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                               const da::ConnectDetectionsRequest& request,
                                                               bool excludeRemovedComputers) override;
    std::vector<da::ConnectDetectionV2>
    getDetectionDeltaV2ListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                            const da::ConnectDetectionsDeltaRequest& request) override;
    std::vector<da::ConnectDetectionV2>
    getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                        const std::vector<boost::uuids::uuid>& uuids) override;
};

}  // namespace da
