#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/ConstVisitor.h"

namespace events
{
struct ProcessInfo;
}  // namespace events

namespace rules
{

class IConditionEvaluationCtx;

// Finds the module that a `Module`, `Halcyra` or `Repunet` condition is evaluated on. While the rule
// looks at a process, that is the process's executable; in an operation it is the module the event
// names (the loaded DLL, the dropped module, the driver, the service or scheduled task module, the
// executable of an injected or WMI target process). With `skipFakeHashes`, a module whose hash the
// agent marked as fake is not taken. The result is found when `moduleId` holds a hash.
class GetEvaluatedOnModuleHashVisitor : public events::ConstVisitor
{
public:
    GetEvaluatedOnModuleHashVisitor(const IConditionEvaluationCtx& context, bool skipFakeHashes)
        : skipFakeHashes(skipFakeHashes), m_context(context)
    {
    }

    bool visitDefault(const events::BaseEvent* event) override;
    bool visitDllLoadEvent(const events::DllLoadEvent* event) override;
    bool visitModuleDropEvent(const events::ModuleDropEvent* event) override;
    bool visitDriverEvent(const events::DriverEvent* event) override;
    bool visitWinServicesActivityEvent(const events::WinServicesActivityEvent* event) override;
    bool visitWinScheduledTaskEvent(const events::WinScheduledTaskEvent* event) override;
    bool visitCodeInjectionEvent(const events::CodeInjectionEvent* event) override;
    bool visitWmiExecutionEvent(const events::WmiExecutionEvent* event) override;

    utils::UniqueModuleIdentifier moduleId;
    bool skipFakeHashes = false;

protected:
    // Takes the executable of `process` unless there is none or it is a skipped fake.
    bool takeProcessExecutable(const events::ProcessInfo* process);
    bool takeModule(const utils::UniqueModuleIdentifier& module, bool fakeHash);
    bool inProcessScope() const;

    const IConditionEvaluationCtx& m_context;
};

// As `GetEvaluatedOnModuleHashVisitor`, but a WMI request is evaluated on the executable of the
// process that issued it.
class GetEvaluatedOnClientModuleHashVisitor : public GetEvaluatedOnModuleHashVisitor
{
public:
    using GetEvaluatedOnModuleHashVisitor::GetEvaluatedOnModuleHashVisitor;

    bool visitWmiExecutionEvent(const events::WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const events::WmiQueryEvent* event) override;
};

}  // namespace rules
