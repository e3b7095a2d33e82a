#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace grpc
{
class ClientContext;
}  // namespace grpc

namespace microservice_api
{

// Cancels one streaming call when the server stops while it is open, so that a stream without a deadline
// never holds the stop up. Watching ends with the object.
class CancelOnStop
{
public:
    explicit CancelOnStop(std::shared_ptr<grpc::ClientContext> context);
    ~CancelOnStop();
    CancelOnStop(const CancelOnStop&) = delete;
    CancelOnStop& operator=(const CancelOnStop&) = delete;

private:
    std::shared_ptr<grpc::ClientContext> m_context;
    std::atomic<bool> m_done{false};
    std::thread m_watcher;
};

}  // namespace microservice_api
