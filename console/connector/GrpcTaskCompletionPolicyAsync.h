#pragma once

#include <functional>
#include <memory>

#include "console/connector/GrpcTaskCompletionPolicy.h"

namespace console
{

// One worker thread running the queued tasks one at a time, in the order they were queued. Tasks must not
// throw. Stopping (or destroying) leaves the queued tasks unrun; destroying them then breaks the promises
// they hold. Never destroyed on its own worker: the destructor joins it.
class GrpcTaskCompletionPolicyAsync : public GrpcTaskCompletionPolicy
{
public:
    GrpcTaskCompletionPolicyAsync();
    ~GrpcTaskCompletionPolicyAsync() override;
    GrpcTaskCompletionPolicyAsync(const GrpcTaskCompletionPolicyAsync&) = delete;
    GrpcTaskCompletionPolicyAsync& operator=(const GrpcTaskCompletionPolicyAsync&) = delete;

    void complete(std::function<void()>&& task) override;
    // Ends the worker's loop after the running task; callable from any thread, the worker included.
    virtual void stop();

protected:
    // Stops the loop, joins the worker and destroys the tasks still queued; the policy then runs nothing
    // more. Derived classes call it first in their destructor, so no task runs while their members go.
    void stopAndJoin();

private:
    struct Loop;
    std::unique_ptr<Loop> m_loop;
};

}  // namespace console
