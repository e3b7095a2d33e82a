#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace da
{

// A user's background task as the task managers store and run it. Handlers fill in what the user
// asked for; the zero members belong to the task managers, which give them their meaning.
struct BackgroundTaskInfo
{
    virtual ~BackgroundTaskInfo() = default;

    std::int32_t taskId = -1;  // -1 until the task is stored
    std::int32_t taskType = 0;
    std::string name;
    std::int64_t reservedA = 0;
    std::string authorName;
    boost::uuids::uuid authorUuid{};
    std::tm creationTime{};  // UTC, whole seconds
    std::string comment;
    std::int64_t reservedB = 0;
};

}  // namespace da
