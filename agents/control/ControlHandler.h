#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agents/control/IControlHandler.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

namespace boost::asio
{
class io_context;
}

namespace utils
{
class ConfigurationManager;
}
namespace control_channel
{
class IAgentVersionStore;
class ISqlClientsStatusWriter;
}  // namespace control_channel
namespace groups
{
class IMachineDirectory;
}  // namespace groups
class IReporting;

namespace control_channel
{

// The agents' control channel: keeps each computer's status request open until a job answers it, queues
// jobs for computers that are not waiting, keeps broadcast jobs under their names and sweeps stale jobs
// every housekeeping period. Every table lives on one strand of the agents' listener I/O service.
class ControlHandler final : public control_channel::IControlHandler
{
public:
    static constexpr int defaultHousekeepingPeriodSeconds = 7200;
    // Most status polls held open at once (Server.MaxWaitingStatusPolls): each holds a socket, so keys a
    // client makes up must not let it hold the listener's descriptors and memory.
    static constexpr std::int64_t defaultMaxWaitingStatusPolls = 10000;
    // Threads that register new computers (Server.ThreadsForRegistration): their database writes run there,
    // so that the listener's few threads never wait on the database for a computer's first poll.
    static constexpr std::int64_t defaultRegistrationThreads = 4;
    // A pending job not offered for longer than this is dropped by the sweep.
    static constexpr utils::Ticks pendingJobLifetime{108'000'000'000};

    // configuration may be null (the default period); jobs are dated by time. registrationThreadStart runs
    // first on each registration thread (to mark it for the database work it does, as the listener's own
    // threads are); empty: nothing.
    ControlHandler(boost::asio::io_context& io, IReporting& reporting, const utils::ConfigurationManager* configuration,
                   groups::IMachineDirectory* machines, control_channel::IAgentVersionStore* versionStore,
                   control_channel::ISqlClientsStatusWriter* statusWriter, utils::ITimeSource& time,
                   std::function<void()> registrationThreadStart = {});
    ~ControlHandler() override;
    ControlHandler(const ControlHandler&) = delete;
    ControlHandler& operator=(const ControlHandler&) = delete;

    web::HttpReply handleStatus(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                std::shared_ptr<web::IConnection> connection) override;
    void post(std::function<void()> task) override;
    void postConcurrent(std::function<void()> task) override;
    void postAfter(std::chrono::steady_clock::duration delay, std::function<void()> task) override;
    bool replyToWaitingRequest(int computerId, const web::HttpReply& reply) override;
    bool hasWaitingRequest(int computerId) override;
    void submitJob(std::vector<int> computerIds, std::string name, control_channel::ControlJob job) override;
    void submitJob(int computerId, std::string name, control_channel::ControlJob job) override;
    void addHousekeepingCallback(std::function<void()> callback) override;

    std::int64_t housekeepingPeriodSeconds() const noexcept;
    // Runs the housekeeping callbacks inside the strand as a timer expiry does, without touching the timer.
    void runHousekeeping();
    // Inside the strand only: the number of pending job records of all computers.
    std::size_t pendingJobCount() const;
    // The status polls held open now; from any thread.
    std::size_t waitingRequestCount() const noexcept;
    std::size_t maxWaitingRequests() const noexcept;
    // Polls of computers being registered now, queued or running; from any thread.
    std::size_t registeringCount() const noexcept;

private:
    struct Impl;
    class Registrations;
    std::shared_ptr<Impl> m_impl;
    // Declared last: destroyed first, so no registration still runs when the tables go.
    std::unique_ptr<Registrations> m_registrations;
};

}  // namespace control_channel
