#pragma once

// The values that the console cloud API's messages derive from the server's detections, statistics and
// sandbox analyses. Only the gRPC connector's sources include this header: it pulls in the generated schema
// headers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Microservices/Common/detection_common.pb.h"
#include "Microservices/TovraApi/zuvi_api.pb.h"
#include "common/utils/Ticks.h"
#include "console/connector/DeviceDetectionStatistics.h"
#include "console/connector/TalisoRecords.h"

namespace utils
{
class UniqueModuleIdentifier;
}

namespace console
{

namespace tovra = Taliso::Common::Microservices::TovraApi;
namespace detections = Taliso::Common::Microservices::Detections;

// The level of an alert or a detection-state entry from the detection's score: 1 to 39 information, 40 to 69
// warning, 70 to 100 critical; a score outside 1 to 100 is information.
tovra::LogSeverity alertSeverity(std::int64_t score);

// The digest of the detection's file as upper-case hexadecimal: the SHA-1 when known, else the SHA-256, else
// the empty text (which leaves the field unwritten).
std::string alertHashText(const utils::UniqueModuleIdentifier& hashes);

// The address of the detection in the server's web console: the configured detection address, '/', and the
// detection's number in decimal.
std::string linkToConsole(std::string_view detectionAddress, std::int64_t detectionNumber);

// Appends to executed_actions one value per action whose bit is set in the mask, in ascending order; bits that
// stand for no action are dropped.
void appendExecutedActions(std::uint64_t actionMask, detections::RuleDetection& detection);

// Whole days since 1970-01-01 UTC, the remainder dropped.
std::int64_t dayNumber(utils::TimePoint time);

// The sum of the six counters; it stops at the largest int64 rather than wrapping to a negative count.
std::int64_t severityCount(const taliso::DetectionCounters& counters);

// The six counters and their sum into an overview or a totals entry.
void setDetectionCounters(const taliso::DetectionCounters& counters,
                          tovra::PublishSentivarOverviewRequest::SentivarOverview& overview);
void setDetectionCounters(const taliso::DetectionCounters& counters,
                          tovra::PublishSentivarOverviewTotalsRequest::SentivarOverviewTotals& totals);

// The sandbox analysis state that a console code stands for; a code the server does not know is undetermined.
taliso::DyvaultAnalysisState dyvaultAnalysisState(std::int64_t code);

// One received sandbox analysis state as the server keeps it. The hash is kept only when it is 40 or 64
// hexadecimal digits; the analysis time, score and key only in a finished analysis. Nothing when a time stamp
// the record needs cannot be converted: the caller fails its operation rather than store a wrong time.
std::optional<taliso::DyvaultInfo>
toDyvaultInfo(const tovra::GetDyvaultAnalysesResponse::GetDyvaultAnalysesState& state);

// The states of a reply to a request with lastCsn, in reply order: only those newer than lastCsn (the server
// holds the others already, and taking one again would set an analysis back). Nothing when one of them
// cannot be converted.
std::optional<std::vector<taliso::DyvaultInfo>> toDyvaultInfos(const tovra::GetDyvaultAnalysesResponse& reply,
                                                               std::int64_t lastCsn);

}  // namespace console
