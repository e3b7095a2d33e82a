#pragma once

#include <cstdint>

namespace control_channel
{

// The event store writer's buffer of per-computer status times, flushed to the database in bulk by the
// writer itself. Only what the control channel stamps.
class ISqlClientsStatusWriter
{
public:
    virtual ~ISqlClientsStatusWriter() = default;
    // Stamps now as the computer's last status poll, creating its entry when needed.
    virtual void recordStatusPoll(int computerId) = 0;
    // How far the computer's banned-hashes list is from the server's (agent's version minus the server's),
    // kept with its pending status entry.
    virtual void setBanHashVersionDelta(int computerId, std::int64_t delta) = 0;
};

}  // namespace control_channel
