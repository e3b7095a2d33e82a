#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "agents/remediations/ConsoleTaskError.h"
#include "agents/remediations/IConsoleTasks.h"

namespace remediationstest
{

inline const boost::uuids::uuid kTaskUuid = boost::uuids::string_generator()("7a5c0000-0000-0000-0000-000000000001");

// A console that records what it is asked and fails the calls the test names.
class FakeConsoleTasks : public remediations::IConsoleTasks
{
public:
    struct Task
    {
        remediations::ConsoleTask task;
        boost::uuids::uuid computer;
        utils::TimePoint validUntil;
        std::optional<remediations::RemediationCaller> caller;
    };

    boost::uuids::uuid createTask(remediations::ConsoleTask task, const boost::uuids::uuid& computer,
                                  utils::TimePoint validUntil,
                                  const std::optional<remediations::RemediationCaller>& caller) override
    {
        if (taskError)
            throw remediations::ConsoleTaskError(*taskError);
        tasks.push_back({task, computer, validUntil, caller});
        return kTaskUuid;
    }
    void sendWakeUpCall(const boost::uuids::uuid& computer) override
    {
        wakeUps.push_back(computer);
        if (wakeUpError)
            throw remediations::ConsoleTaskError(*wakeUpError);
    }

    std::optional<std::string> taskError;
    std::optional<std::string> wakeUpError;
    std::vector<Task> tasks;
    std::vector<boost::uuids::uuid> wakeUps;
};

}  // namespace remediationstest
