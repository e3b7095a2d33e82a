#pragma once

#include "events/model/ConstVisitor.h"

namespace events
{

// In detect-only mode the agents' blocking, killing, isolating and session-ending actions are not stored;
// everything else passes.
class DetectModeEventFilter : public ConstVisitor
{
public:
    explicit DetectModeEventFilter(bool detectOnly) noexcept : m_detectOnly(detectOnly) {}

    bool visitDefault(const BaseEvent* event) override;
    bool visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent* event) override;
    bool visitBlockModuleEvent(const BlockModuleEvent* event) override;
    bool visitIsolationByRuleEvent(const IsolationByRuleEvent* event) override;
    bool visitKillProcessEvent(const KillProcessEvent* event) override;
    bool visitShutdownEvent(const ShutdownEvent* event) override;
    bool visitLogOutEvent(const LogOutEvent* event) override;
    bool visitRebootEvent(const RebootEvent* event) override;
    bool visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent* event) override;

private:
    bool m_detectOnly;
};

}  // namespace events
