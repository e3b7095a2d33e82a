#pragma once

#include "events/model/ConstVisitor.h"
#include "events/model/IEventsConsumer.h"

namespace events
{

// In front of the event store writer: remediation actions that the rule-actions handler carries out are
// taken here (as handled) without being stored, since the handler hands the writer those it executed;
// every other event goes to the writer. A module block is withheld too: the handler passes it on when the
// block was prepared, and letting it through here as well stored it twice, or stored a block that never
// happened.
class RemediationEventsFilter : public IEventsConsumer, private ConstVisitor
{
public:
    explicit RemediationEventsFilter(IEventsConsumer& writer) noexcept : m_writer(writer) {}

    bool consume(BaseEvent& event) override;
    void flush() override { m_writer.flush(); }
    bool checkState() override { return m_writer.checkState(); }

private:
    // True: forward to the writer.
    bool visitDefault(const BaseEvent* event) override;
    bool visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent* event) override;
    bool visitIsolationByRuleEvent(const IsolationByRuleEvent* event) override;
    bool visitKillProcessEvent(const KillProcessEvent* event) override;
    bool visitShutdownEvent(const ShutdownEvent* event) override;
    bool visitLogOutEvent(const LogOutEvent* event) override;
    bool visitRebootEvent(const RebootEvent* event) override;
    bool visitSubmitToSandvaultEvent(const SubmitToSandvaultEvent* event) override;
    bool visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent* event) override;
    bool visitBlockModuleEvent(const BlockModuleEvent* event) override;

    IEventsConsumer& m_writer;
};

}  // namespace events
