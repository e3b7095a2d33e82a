#pragma once

namespace da
{

struct ResolveExclusionsTaskInfo;
struct SearchTaskInfo;
struct RuleMatchingTaskInfo;

// Does one thing per kind of background task; a task's accept picks the operation of its class.
class BackgroundTaskVisitor
{
public:
    virtual ~BackgroundTaskVisitor() = default;
    virtual void visit(const ResolveExclusionsTaskInfo& task) = 0;
    virtual void visit(const SearchTaskInfo& task) = 0;
    virtual void visit(const RuleMatchingTaskInfo& task) = 0;
};

}  // namespace da
