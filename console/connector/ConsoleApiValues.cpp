#include "console/connector/ConsoleApiValues.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/HexText.h"
#include "console/connector/ConsoleApiTime.h"

namespace console
{

namespace
{

// Every action value, ascending; each is the bit that stands for it in an action mask.
constexpr std::array<detections::RuleAction, 21> kRuleActions = {
    detections::RULE_ACTION_TRIGGER_ALARM,
    detections::RULE_ACTION_BLOCK_PROCESS_EXECUTABLE,
    detections::RULE_ACTION_CLEAN_AND_BLOCK_PROCESS_EXECUTABLE,
    detections::RULE_ACTION_BLOCK_PARENT_PROCESS_EXECUTABLE,
    detections::RULE_ACTION_CLEAN_AND_BLOCK_PARENT_PROCESS_EXECUTABLE,
    detections::RULE_ACTION_ISOLATE_FROM_NETWORK,
    detections::RULE_ACTION_KILL_PROCESS,
    detections::RULE_ACTION_KILL_PARENT_PROCESS,
    detections::RULE_ACTION_SHUTDOWN,
    detections::RULE_ACTION_REBOOT,
    detections::RULE_ACTION_SUBMIT_TO_SANDVAULT,
    detections::RULE_ACTION_SUBMIT_PARENT_TO_SANDVAULT,
    detections::RULE_ACTION_LOG_OUT,
    detections::RULE_ACTION_REPORT_INCIDENT,
    detections::RULE_ACTION_BLOCK_MODULE,
    detections::RULE_ACTION_CLEAN_AND_BLOCK_MODULE,
    detections::RULE_ACTION_MARK_MODULE_SUSPICIOUS,
    detections::RULE_ACTION_BLOCK_PROCESS_SUSPICIOUS_MODULES,
    detections::RULE_ACTION_CLEAN_AND_BLOCK_PROCESS_SUSPICIOUS_MODULES,
    detections::RULE_ACTION_SUBMIT_MODULE_TO_SANDVAULT,
    detections::RULE_ACTION_MARK_AS_RESOLVED,
};

// The console's codes of the sandbox analysis states, in the order of taliso::DyvaultAnalysisState.
constexpr std::array<std::int64_t, 5> kDyvaultStateCodes = {0x0710000000000765, 0x0710000000000766, 0x0710000000000767,
                                                            0x0710000000000768, 0x071000000000077C};

std::int64_t saturatingSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

bool isDigestText(const std::string& text)
{
    return (text.size() == 40 || text.size() == 64) &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

template <typename Entry>
void setCounters(const taliso::DetectionCounters& counters, Entry& entry)
{
    entry.set_errors_resolved(counters.errorsResolved);
    entry.set_errors_unresolved(counters.errorsUnresolved);
    entry.set_warnings_resolved(counters.warningsResolved);
    entry.set_warnings_unresolved(counters.warningsUnresolved);
    entry.set_information_resolved(counters.informationResolved);
    entry.set_information_unresolved(counters.informationUnresolved);
    entry.set_severity_count(severityCount(counters));
}

}  // namespace

tovra::LogSeverity alertSeverity(std::int64_t score)
{
    if (score >= 70 && score <= 100)
        return tovra::LOG_CRITICAL;
    if (score >= 40 && score < 70)
        return tovra::LOG_WARNING;
    return tovra::LOG_INFORMATION;
}

std::string alertHashText(const utils::UniqueModuleIdentifier& hashes)
{
    if (hashes.sha1)
        return utils::toHexString(hashes.sha1->data(), hashes.sha1->size(), false);
    if (hashes.sha256)
        return utils::toHexString(hashes.sha256->data(), hashes.sha256->size(), false);
    return {};
}

std::string linkToConsole(std::string_view detectionAddress, std::int64_t detectionNumber)
{
    return fmt::format("{}/{}", detectionAddress, detectionNumber);
}

void appendExecutedActions(std::uint64_t actionMask, detections::RuleDetection& detection)
{
    for (const detections::RuleAction action : kRuleActions)
        if ((actionMask & static_cast<std::uint64_t>(action)) != 0)
            detection.add_executed_actions(action);
}

std::int64_t dayNumber(utils::TimePoint time)
{
    return time.time_since_epoch().count() / utils::kTicksPerDay;
}

std::int64_t severityCount(const taliso::DetectionCounters& counters)
{
    std::int64_t sum = 0;
    for (const std::int64_t count :
         {counters.errorsResolved, counters.errorsUnresolved, counters.warningsResolved, counters.warningsUnresolved,
          counters.informationResolved, counters.informationUnresolved})
        sum = saturatingSum(sum, count);
    return sum;
}

void setDetectionCounters(const taliso::DetectionCounters& counters,
                          tovra::PublishSentivarOverviewRequest::SentivarOverview& overview)
{
    setCounters(counters, overview);
}

void setDetectionCounters(const taliso::DetectionCounters& counters,
                          tovra::PublishSentivarOverviewTotalsRequest::SentivarOverviewTotals& totals)
{
    setCounters(counters, totals);
}

taliso::DyvaultAnalysisState dyvaultAnalysisState(std::int64_t code)
{
    const auto found = std::find(kDyvaultStateCodes.begin(), kDyvaultStateCodes.end(), code);
    if (found == kDyvaultStateCodes.end())
        return taliso::DyvaultAnalysisState::Undetermined;
    return static_cast<taliso::DyvaultAnalysisState>(found - kDyvaultStateCodes.begin());
}

std::optional<taliso::DyvaultInfo>
toDyvaultInfo(const tovra::GetDyvaultAnalysesResponse::GetDyvaultAnalysesState& state)
{
    taliso::DyvaultInfo info;
    const std::optional<utils::TimePoint> occurred = fromUtcTime(state.occurred());
    if (!occurred)
        return std::nullopt;
    info.occurred = *occurred;
    info.changeSequenceNumber = state.csn();
    info.state = dyvaultAnalysisState(state.analysis_state());
    // A hash of another length, or with other characters than digits, names no file: the state is kept
    // without one.
    if (isDigestText(state.hash()))
        info.fileHash = state.hash();
    if (info.state == taliso::DyvaultAnalysisState::Finished)
    {
        info.analysisTime = fromUtcTime(state.analysis_timestamp());
        if (!info.analysisTime)
            return std::nullopt;
        constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
        info.score = static_cast<std::int32_t>(std::clamp(state.score(), low, high));
        info.analysisKey = std::to_string(state.analysis_key());
    }
    return info;
}

std::optional<std::vector<taliso::DyvaultInfo>> toDyvaultInfos(const tovra::GetDyvaultAnalysesResponse& reply,
                                                               std::int64_t lastCsn)
{
    std::vector<taliso::DyvaultInfo> infos;
    infos.reserve(static_cast<std::size_t>(reply.analyses_states_size()));
    for (const auto& state : reply.analyses_states())
    {
        if (state.csn() <= lastCsn)
            continue;
        std::optional<taliso::DyvaultInfo> info = toDyvaultInfo(state);
        if (!info)
            return std::nullopt;
        infos.push_back(std::move(*info));
    }
    return infos;
}

}  // namespace console
