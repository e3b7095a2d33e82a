#pragma once

#include <cstdint>

#include "events/model/ConstVisitor.h"

namespace events
{
struct ProcessInfo;
}  // namespace events

namespace rules
{

class IConditionEvaluationCtx;

// Finds the process that a `ProcessInfo` condition is evaluated on: the context's current process,
// with its level and distance, and the sent bytes of outbound traffic. Made on the stack by the
// provider's bind for one visit; borrows everything it points to.
class GetEvaluatedOnProcessVisitor : public events::ConstVisitor
{
public:
    explicit GetEvaluatedOnProcessVisitor(const IConditionEvaluationCtx& context) : m_context(context) {}

    bool visitDefault(const events::BaseEvent* event) override;
    bool visitOutboundTrafficEvent(const events::OutboundTrafficEvent* event) override;

    const IConditionEvaluationCtx& context() const noexcept { return m_context; }

    // Null until found (and when the context examines no process).
    const events::ProcessInfo* process = nullptr;
    std::int32_t processLevel = 0;
    std::int32_t processDistance = 0;
    std::uint64_t sentBytes = 0;

private:
    const IConditionEvaluationCtx& m_context;
};

// As `GetEvaluatedOnProcessVisitor`, but a WMI request is evaluated on the process that issued it
// and a code injection on the injected process.
class GetEvaluatedOnClientProcessVisitor : public GetEvaluatedOnProcessVisitor
{
public:
    using GetEvaluatedOnProcessVisitor::GetEvaluatedOnProcessVisitor;

    bool visitWmiExecutionEvent(const events::WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const events::WmiQueryEvent* event) override;
    bool visitCodeInjectionEvent(const events::CodeInjectionEvent* event) override;
};

// As `GetEvaluatedOnProcessVisitor`, but service activity is evaluated on the service's process.
class GetEvaluatedOnServiceProcessVisitor : public GetEvaluatedOnProcessVisitor
{
public:
    using GetEvaluatedOnProcessVisitor::GetEvaluatedOnProcessVisitor;

    bool visitWinServicesActivityEvent(const events::WinServicesActivityEvent* event) override;
};

}  // namespace rules
