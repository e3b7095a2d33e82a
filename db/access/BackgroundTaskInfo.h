#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/tasks/TaskVocabulary.h"

namespace da
{

class BackgroundTaskVisitor;

// A user's background task as the task managers store and run it. Handlers fill in what the user
// asked for; the zero members belong to the task managers, which give them their meaning.
struct BackgroundTaskInfo
{
    virtual ~BackgroundTaskInfo() = default;
    // Calls the visitor's operation for the task's own class.
    virtual void accept(BackgroundTaskVisitor& visitor) const = 0;

    std::int32_t taskId = -1;  // -1 until the task is stored
    std::int32_t taskType = 0;
    std::string name;
    std::int64_t reservedA = 0;
    std::string authorName;
    boost::uuids::uuid authorUuid{};
    std::tm creationTime{};  // UTC, whole seconds
    std::string comment;
    std::int64_t reservedB = 0;
    BackgroundTaskState state = BackgroundTaskState::Pending;
    std::uint32_t progress = 0;  // percent done
};

}  // namespace da
