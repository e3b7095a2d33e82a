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
    bool getDiagnosticTasksToPurge(const time_point&, std::vector<int>*) override
    {
        return script.call<bool>("getDiagnosticTasksToPurge");
    }
    bool removeDiagnosticTaskFromRule(int) override { return script.call<bool>("removeDiagnosticTaskFromRule"); }
    bool purgeDiagnosticTaskData(int) override { return script.call<bool>("purgeDiagnosticTaskData"); }
    bool insertNewDiagnosticTask(const boost::uuids::uuid&, int*) override
    {
        return script.call<bool>("insertNewDiagnosticTask");
    }
    bool updateRuleDiagnosticTaskId(int, int) override { return script.call<bool>("updateRuleDiagnosticTaskId"); }
    bool disableDiagnosticTask(int) override { return script.call<bool>("disableDiagnosticTask"); }
    bool getRuleAssociatedToDiagnosticTask(int, int*) override
    {
        return script.call<bool>("getRuleAssociatedToDiagnosticTask");
    }
    bool getDiagnosticTaskNumberOfStoredDetections(int, std::int32_t*) override
    {
        return script.call<bool>("getDiagnosticTaskNumberOfStoredDetections");
    }
    bool getDiagnosticReportContent(int, std::string*) override
    {
        return script.call<bool>("getDiagnosticReportContent");
    }
    bool getDiagnosticTaskAnalysisUuid(int, boost::uuids::uuid*) override
    {
        return script.call<bool>("getDiagnosticTaskAnalysisUuid");
    }

    FakeDataScript script;
};

}  // namespace vqtest
