#include "cloud/migration/CancelOnStop.h"

#include <grpcpp/client_context.h>

#include "common/threads/StopEvent.h"

namespace microservice_api
{

namespace
{

// How long the watcher may lag behind the end of its call: a slice of the stop event's wait.
constexpr std::int64_t WatchSliceTicks = 500'000;  // 50 ms

}  // namespace

CancelOnStop::CancelOnStop(std::shared_ptr<grpc::ClientContext> context) : m_context(std::move(context))
{
    m_watcher = std::thread([this] {
        while (!m_done.load())
        {
            if (utils::getStopEvent().waitFor(WatchSliceTicks))
            {
                m_context->TryCancel();
                return;
            }
        }
    });
}

CancelOnStop::~CancelOnStop()
{
    m_done.store(true);
    m_watcher.join();
}

}  // namespace microservice_api
