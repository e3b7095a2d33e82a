#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/ConstVisitor.h"

struct ProcessInfo;

namespace rules
{

class IConditionEvaluationCtx;

// Finds the module that a `Module`, `Halcyra` or `Repunet` condition is evaluated on. While the rule
// looks at a process, that is the process's executable; in an operation it is the module the event
// names (the loaded DLL, the dropped module, the driver, the service or scheduled task module, the
// executable of an injected or WMI target process). With `skipFakeHashes`, a module whose hash the
// agent marked as fake is not taken. The result is found when `moduleId` holds a hash.
class GetEvaluatedOnModuleHashVisitor : public ConstVisitor
{
public:
    GetEvaluatedOnModuleHashVisitor(const IConditionEvaluationCtx& context, bool skipFakeHashes)
        : skipFakeHashes(skipFakeHashes), m_context(context)
    {
    }

    bool visitDefault(const BaseEvent* event) override;
    bool visitDllLoadEvent(const DllLoadEvent* event) override;
    bool visitModuleDropEvent(const ModuleDropEvent* event) override;
    bool visitDriverEvent(const DriverEvent* event) override;
    bool visitWinServicesActivityEvent(const WinServicesActivityEvent* event) override;
    bool visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event) override;
    bool visitCodeInjectionEvent(const CodeInjectionEvent* event) override;
    bool visitWmiExecutionEvent(const WmiExecutionEvent* event) override;

    UniqueModuleIdentifier moduleId;
    bool skipFakeHashes = false;

protected:
    // Takes the executable of `process` unless there is none or it is a skipped fake.
    bool takeProcessExecutable(const ProcessInfo* process);
    bool takeModule(const UniqueModuleIdentifier& module, bool fakeHash);
    bool inProcessScope() const;

    const IConditionEvaluationCtx& m_context;
};

// As `GetEvaluatedOnModuleHashVisitor`, but a WMI request is evaluated on the executable of the
// process that issued it.
class GetEvaluatedOnClientModuleHashVisitor : public GetEvaluatedOnModuleHashVisitor
{
public:
    using GetEvaluatedOnModuleHashVisitor::GetEvaluatedOnModuleHashVisitor;

    bool visitWmiExecutionEvent(const WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const WmiQueryEvent* event) override;
};

}  // namespace rules
