#pragma once

#include "db/access/IDiagnosticTasksData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeDiagnosticTasksData : public da::IDiagnosticTasksData
{
public:
    std::vector<int> getDiagnosticTasksToPurge(const time_point&) override
    {
        return script.call<std::vector<int>>("getDiagnosticTasksToPurge");
    }
    void removeDiagnosticTaskFromRule(int) override { return script.call<void>("removeDiagnosticTaskFromRule"); }
    void purgeDiagnosticTaskData(int) override { return script.call<void>("purgeDiagnosticTaskData"); }
    int insertNewDiagnosticTask(const boost::uuids::uuid&) override
    {
        return script.call<int>("insertNewDiagnosticTask");
    }
    void updateRuleDiagnosticTaskId(int, int) override { return script.call<void>("updateRuleDiagnosticTaskId"); }
    void disableDiagnosticTask(int) override { return script.call<void>("disableDiagnosticTask"); }
    std::optional<int> getRuleAssociatedToDiagnosticTask(int) override
    {
        return script.call<std::optional<int>>("getRuleAssociatedToDiagnosticTask");
    }
    std::int32_t getDiagnosticTaskNumberOfStoredDetections(int) override
    {
        return script.call<std::int32_t>("getDiagnosticTaskNumberOfStoredDetections");
    }
    std::optional<std::string> getDiagnosticReportContent(int) override
    {
        return script.call<std::optional<std::string>>("getDiagnosticReportContent");
    }
    std::optional<boost::uuids::uuid> getDiagnosticTaskAnalysisUuid(int) override
    {
        return script.call<std::optional<boost::uuids::uuid>>("getDiagnosticTaskAnalysisUuid");
    }

    FakeDataScript script;
};

}  // namespace vqtest
