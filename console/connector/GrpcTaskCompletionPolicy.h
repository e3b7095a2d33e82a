#pragma once

#include <functional>

namespace console
{

// Where the completions of gRPC calls run: gRPC's threads only hand a task over, the policy runs it later.
class GrpcTaskCompletionPolicy
{
public:
    virtual ~GrpcTaskCompletionPolicy() = default;

    // Queues the task; never runs it on the calling thread, also when called from a task of the policy.
    virtual void complete(std::function<void()>&& task) = 0;
};

}  // namespace console
