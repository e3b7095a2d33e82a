#pragma once

#include <optional>

#include <boost/uuid/uuid.hpp>

#include "agents/remediations/RemediationCaller.h"
#include "common/utils/Ticks.h"

namespace remediations
{

// The client tasks the management console runs on a computer for the server.
enum class ConsoleTask
{
    LogOutUser,
    Reintegrate,
    Isolate,
    ProbelogLog,
    Scan,
    Shutdown,
    Reboot,
};

// What the remediations ask of the management console, on the console's own computer UUIDs. Both calls
// block until the console has answered (or its connector has given up) and throw ConsoleTaskError with the
// console's text when it failed.
class IConsoleTasks
{
public:
    virtual ~IConsoleTasks() = default;

    // Creates the task, valid until the deadline; the UUID of the task the console made.
    virtual boost::uuids::uuid createTask(ConsoleTask task, const boost::uuids::uuid& computer,
                                          utils::TimePoint validUntil,
                                          const std::optional<RemediationCaller>& caller) = 0;
    // Asks the console to wake the computer up, so that it fetches its work soon.
    virtual void sendWakeUpCall(const boost::uuids::uuid& computer) = 0;
};

}  // namespace remediations
