#pragma once

#include <mutex>

#include "db/access/DataAreaSupplier.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"

namespace control_channel
{
class IControlHandler;
}  // namespace control_channel
class IReporting;

namespace da
{
class IRulesVersionsData;
}  // namespace da

namespace control_channel
{

// Keeps the agents' "rulesChange" job carrying the current versions of the rules, the exclusions, the
// module safe flags and the module tags: every change re-reads the four and replaces the job.
class RulesEvaluationDataChangeHandler final : public IRulesEvaluationDataChangeHandler
{
public:
    static constexpr const char* jobName = "rulesChange";

    // Each submission reads the versions through a new object of the supplier.
    RulesEvaluationDataChangeHandler(IReporting& reporting, da::DataAreaSupplier<da::IRulesVersionsData> versions);

    bool rulesEvaluationDataChanged() override;

    // Called once by the agents' route set-up when it has made the control channel (borrowed; it must
    // outlive this object's use): submits the current versions so the job exists from the start.
    bool setControlHandler(IControlHandler* controlHandler);

private:
    // Under m_mutex.
    bool submit();

    IReporting& m_reporting;
    da::DataAreaSupplier<da::IRulesVersionsData> m_versions;
    IControlHandler* m_controlHandler = nullptr;
    std::mutex m_mutex;
};

}  // namespace control_channel
