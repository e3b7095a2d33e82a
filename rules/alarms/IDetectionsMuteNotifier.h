#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace rules
{

// Tells the console that a kind of detection is muted. The same shape as the notification handler's
// operation, so that the application hands that handler over through a one-line adapter.
class IDetectionsMuteNotifier
{
public:
    virtual ~IDetectionsMuteNotifier() = default;

    // objectId: the computer's node id, -1 for a mute over all computers; secondaryObjectId: the alarm
    // that reached the barrier; text: "<computer or server>;<since>;<until>".
    virtual void onDetectionsMute(int objectId, int secondaryObjectId, std::int64_t muteKey, const std::string& text,
                                  const std::chrono::system_clock::time_point& muteEnd) = 0;
};

}  // namespace rules
