/*
 * Builds the event for a file added to a transfer job, passing process and time to the base, which
 * also draws the UUID, and moving the owner, title and both names into the members.
 */
#include "events/model/BitsJobAddFileEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

BitsJobAddFileEvent::BitsJobAddFileEvent(ProcessInfoPtr process, utils::TimePoint timestamp, UserInfo jobOwner,
                                         std::u16string jobTitle, std::uint64_t fileCount, FileTarget localName,
                                         FileTarget remoteName)
    : BaseEvent(std::move(process), timestamp),
      jobOwner(std::move(jobOwner)),
      jobTitle(std::move(jobTitle)),
      fileCount(fileCount),
      localName(std::move(localName)),
      remoteName(std::move(remoteName))
{
}

VQ_DEFINE_EVENT_OPERATIONS(BitsJobAddFileEvent)

}  // namespace events
