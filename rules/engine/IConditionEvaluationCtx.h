#pragma once

#include "rules/model/EOperationType.h"

#include <cstdint>
#include <memory>
#include <string>

namespace groups
{
class INode;
}

namespace events
{
class BaseEvent;
struct ProcessInfo;
}  // namespace events

namespace rules
{

struct ConditionResult;

// The view of one event under evaluation through which conditions and properties providers read
// the event, its operation type and the process examined now. The context walks a process chain
// (the operation's process, a given process, its parent, further ancestors) and may cache
// condition results per event and per process. A context is used by one thread at a time.
//
// A process "slot" is the shared pointer that holds a process (the event's process member, the
// parent member of a process, an opened process's target member); the context never owns it.
class IConditionEvaluationCtx
{
public:
    using ProcessSlot = const std::shared_ptr<events::ProcessInfo>*;

    struct AncestorStep
    {
        bool found = false;       // a process is there after the step
        std::uint32_t depth = 0;  // the depth after the step
    };

    struct MarkResult
    {
        std::uint64_t word = 0;  // the process's mark word after the bits were added
        bool first = false;      // none of the bits was set before
    };

    virtual ~IConditionEvaluationCtx() = default;

    // Result of condition `index` for the process examined now, through the per-event caches.
    // `outer` is the context the condition itself is evaluated with (a wrapping context passes
    // itself so that it sees the operands too).
    virtual ConditionResult evaluate(IConditionEvaluationCtx& outer, std::uint32_t index) = 0;

    // The same, consulting the per-process cache first; requires an examined process.
    virtual ConditionResult evaluateCached(IConditionEvaluationCtx& outer, std::uint32_t index) = 0;

    // Whether a logical condition may stop at its first decisive operand.
    virtual bool canShortCircuit() const = 0;

    // Examine the process in `slot`; true when there is one.
    virtual bool selectProcess(ProcessSlot slot) = 0;

    // Examine the parent of the process in `slot`; true when the parent exists.
    virtual bool selectParent(ProcessSlot slot) = 0;

    // Step to the next ancestor; with `unique`, ancestors running the same executable as the
    // process examined now are skipped.
    virtual AncestorStep selectNextAncestor(bool unique) = 0;

    // Examine the process that performed the event's operation (for a process start, the new
    // process, and the type reads "CreateProcess" from then on; for "OpenProcess", the opened
    // process). True when there is a process.
    virtual bool selectOperationProcess(ProcessSlot slot) = 0;

    // The event under evaluation; null before the first event.
    virtual const events::BaseEvent* event() const = 0;

    // The current operation type of the event.
    virtual EOperationType operationType() const = 0;

    // Whether the current type is an operation a rule can name (below OperationCount).
    virtual bool hasOperation() const = 0;

    // The computer node of the batch; empty when the evaluator serves no computer.
    virtual const std::shared_ptr<groups::INode>& sharedState() const = 0;

    // The process examined now, or null.
    virtual const events::ProcessInfo* currentProcess() const = 0;

    // Processes from the examined one up to the top of its chain (itself included), as counted
    // when the selection started, less the ancestor steps taken since.
    virtual std::uint32_t remainingProcesses() const = 0;

    // 0 on the selected process, 1 on its parent, one more per ancestor step.
    virtual std::uint32_t depth() const = 0;

    // Whether the context examines a process of a chain (chain level above 0): after
    // selectProcess, selectParent and selectNextAncestor, and for the new process of
    // "CreateProcess"; false for the process of any other operation.
    virtual bool hasProcessLevel() const = 0;

    // The name text of condition `index`, with its current value where it has one.
    virtual std::u16string conditionName(std::uint32_t index) const = 0;

    // Adds `bits` to the mark word of the current rule for the process in `slot`. An empty slot,
    // or a context that keeps no marks, answers {0, false}.
    virtual MarkResult markProcess(std::uint64_t bits, ProcessSlot slot) = 0;
};

}  // namespace rules
