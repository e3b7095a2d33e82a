/*
 * Runs completions on a single worker thread that drives an io_context. complete() posts to that
 * context, and stopAndJoin() ends the loop, waits for the worker and then destroys the context
 * with whatever is still queued.
 */
#include "console/connector/GrpcTaskCompletionPolicyAsync.h"

#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace console
{

struct GrpcTaskCompletionPolicyAsync::Loop
{
    std::optional<boost::asio::io_context> context{std::in_place};
    std::thread worker;
};

GrpcTaskCompletionPolicyAsync::GrpcTaskCompletionPolicyAsync() : m_loop(std::make_unique<Loop>())
{
    boost::asio::io_context& context = *m_loop->context;
    m_loop->worker = std::thread([&context] {
        // Without the work guard run() would return as soon as the queue is empty, and later tasks
        // would never run.
        auto guard = boost::asio::make_work_guard(context);
        context.run();
    });
}

GrpcTaskCompletionPolicyAsync::~GrpcTaskCompletionPolicyAsync()
{
    stopAndJoin();
}

void GrpcTaskCompletionPolicyAsync::complete(std::function<void()>&& task)
{
    // After stopAndJoin() there is no context, and the task is dropped without running.
    if (m_loop->context)
        boost::asio::post(*m_loop->context, std::move(task));
}

void GrpcTaskCompletionPolicyAsync::stop()
{
    if (m_loop->context)
        m_loop->context->stop();
}

void GrpcTaskCompletionPolicyAsync::stopAndJoin()
{
    if (!m_loop->context)
        return;
    m_loop->context->stop();
    // The worker uses the context by reference, so it must have ended before the reset.
    if (m_loop->worker.joinable())
        m_loop->worker.join();
    // The queued handlers go with the loop.
    m_loop->context.reset();
}

}  // namespace console
