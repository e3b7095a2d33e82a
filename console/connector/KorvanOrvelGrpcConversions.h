#pragma once

// The cloud console connector's conversions between the connector's records and the console cloud API's
// messages. The connector's internal header: only its sources and tests include it (it pulls in generated
// schema headers). Request builders run on the calling thread; reply converters on the completion thread,
// where a std::runtime_error they throw fails the call as a reply that could not be read.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "Microservices/TovraApi/zuvi_api.pb.h"
#include "common/utils/Ticks.h"
#include "console/connector/DeviceDetectionStatistics.h"
#include "console/connector/TalisoRecords.h"
#include "events/reporters/AlarmReportingInfo.h"
#include "events/reporters/AuditInfo.h"

class IReporting;

namespace console
{

namespace tovra = Taliso::Common::Microservices::TovraApi;

// Texts the server puts into messages: agents' raw text included, so invalid UTF-8 becomes U+FFFD here (the
// peer refuses a whole message over one bad string, and the batch would be sent again forever).
std::string wireText(std::string_view text);

// The moment as the API's time stamp; KorvanOrvelConnectorGrpcError "...failed during time conversion" when
// it has none (before 1970).
tovra::UTCTime requireUtcTime(utils::TimePoint moment);
utils::TimePoint requireTimePoint(const tovra::UTCTime& stamp);

// An empty text is the nil UUID; any other text must be a UUID.
boost::uuids::uuid parseOptionalUuid(std::string_view text);

// The groups and computers of one page.
void appendDevicesInventory(const tovra::GetDeviceInventoryResponse& reply, taliso::DevicesInventory& inventory);
tovra::AssignDeviceTagsRequest makeAssignDeviceTagsRequest(const std::vector<boost::uuids::uuid>& devices,
                                                           const std::vector<std::string>& tagsToAssign,
                                                           const std::vector<std::string>& tagsToUnassign);
std::vector<taliso::Alert> toAlerts(const tovra::GetDeviceAlertChangesResponse& reply);
tovra::PublishAlertsRequest makePublishAlertsRequest(const std::vector<da::AlarmReportingInfo>& alarms,
                                                     std::string_view linkBase);
// The alert's detection details from the alarm's extended details. Addresses are read only in their numeric
// forms: a text that names a host gives an endpoint without address, never a lookup on the calling thread.
void fillExtendedDetection(const da::ExtendedDetectionInfo& details, tovra::ExtendedDetection& detection);
// An entry no console message fits is left out, with one line on the sink naming its id and action.
tovra::PublishAuditsRequest makePublishAuditsRequest(const std::vector<audit_log::AuditInfo>& audits,
                                                     const std::string& sourceUuid, IReporting& reporting);
std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>
toDetectionEventStates(const tovra::GetDetectionEventStatesResponse& reply, IReporting& reporting);
std::vector<taliso::ProbelogLogInfo> toProbelogLogInfos(const tovra::GetProbelogLogsInfoResponse& reply);
std::string toProbelogLogData(const tovra::GetProbelogLogsDataResponse& reply);
taliso::BasicUserInfo toBasicUserInfo(const tovra::GetUserInfoResponse& reply);
taliso::UserAuthorizationInfo toUserAuthorizationInfo(const tovra::GetUserInfoResponse& reply);
std::string toUserName(const tovra::GetUserNameResponse& reply);
tovra::MuteDetectionEventsRequest
makeMuteDetectionEventsRequest(const std::vector<taliso::VqToMendrixDetectionEventState>& states);
tovra::PublishSentivarOverviewRequest
makePublishSentivarOverviewRequest(const std::vector<taliso::DeviceDetectionStatistics>& statistics);
tovra::PublishSentivarOverviewTotalsRequest
makePublishSentivarOverviewTotalsRequest(const std::vector<taliso::DeviceDetectionStatisticsTotal>& statistics);

// The request of a remote action on one computer; the expiration is converted first.
template <typename Request>
Request makeClientTaskRequest(const boost::uuids::uuid& computer, utils::TimePoint expiration);
// The reply's task UUID, strict.
boost::uuids::uuid toTaskUuid(const std::string& taskUuid);

}  // namespace console
