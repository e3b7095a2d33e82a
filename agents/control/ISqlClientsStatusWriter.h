#pragma once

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
};

}  // namespace control_channel
