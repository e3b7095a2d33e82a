#pragma once

#include <cstdint>
#include <string_view>

namespace pbEvents
{
class EventLog;
}

namespace bundle
{

// Decisions the reader takes from the container fields of a bundle before its records.
class BundleContainer
{
public:
    static constexpr const char* kSettingSection = "Server";
    static constexpr const char* kDropForDatabaseIdSetting = "DropEventsNotMatchingDatabaseId";  // default off
    static constexpr const char* kReevaluateOutdatedSetting = "ReevaluateEventsEvaluatedWithOutdatedData";  // on
    static constexpr const char* kForceReevaluationSetting = "ForceRuleEngineReevaluation";  // default off

    enum class Evaluation
    {
        NotEvaluated,  // no eventsEvaluatedWith
        Current,       // rulesVersion equals the server's rules revision, or is 0
        Outdated,
    };

    // Only rulesVersion is compared; the other three versions are for the log.
    static Evaluation evaluation(const pbEvents::EventLog& bundle, std::int32_t currentRulesVersion);

    // Whether the server evaluates the rules again on these events.
    static bool needsReevaluation(Evaluation evaluation, bool reevaluateOutdated, bool forceReevaluation);

    // With the setting on, a bundle whose databaseId is present, not empty and not the server's own
    // is set aside. An absent or empty databaseId always passes.
    static bool dropForDatabaseId(const pbEvents::EventLog& bundle, bool settingOn, std::string_view ownDatabaseId);
};

}  // namespace bundle
