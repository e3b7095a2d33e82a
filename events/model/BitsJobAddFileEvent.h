/*
 * Carries the job's owner, title and file count together with the added file's local and remote
 * names, as members held by value.
 */
#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/UserInfo.h"

#include <string>

namespace events
{

// A file was added to a Windows background transfer job.
class BitsJobAddFileEvent : public BaseEvent
{
public:
    // Owner, title and names are taken by value, so a caller that is done with its own can move
    // them in.
    BitsJobAddFileEvent(ProcessInfoPtr process, utils::TimePoint timestamp, UserInfo jobOwner, std::u16string jobTitle,
                        std::uint64_t fileCount, FileTarget localName, FileTarget remoteName);
    BitsJobAddFileEvent(const BitsJobAddFileEvent&) = default;

    VQ_EVENT_OPERATIONS;

    UserInfo jobOwner;
    std::u16string jobTitle;
    std::uint64_t fileCount = 0;
    FileTarget localName;
    FileTarget remoteName;
};

}  // namespace events
