#pragma once

#include <optional>

#include "common/errors/ErrorCode.h"

namespace events
{

// What became of one uploaded bundle. The agents' routes answer it through the server's error mapping:
// an accepted outcome with 200, a refusal with the status of its error kind (uploadRefusal).
enum class UploadOutcome
{
    Stored,              // stored and queued for processing (the asynchronous routes)
    Processed,           // stored and processed before the answer (the synchronous routes)
    Duplicate,           // a bundle UUID this computer has sent already: nothing new to keep
    Flushed,             // a computer whose events the server drops ("Server.FlushEventsFrom")
    OldFormat,           // the bundle is in the old format the server no longer reads
    AdmissionBusy,       // an earlier upload of the computer is still being admitted
    UnmanagedComputer,   // an unknown or removed computer
    QueueFull,           // the Server Pool's queue is full
    StorageFull,         // the disk usage or memory limit of stored bundles is reached
    ComputerLimit,       // this computer's share of the stored bundles is used up
    ComputerBehind,      // this computer's processing is behind: back-pressure
    NotProcessedInTime,  // a synchronous upload stays queued, but its processing did not end in time
    ProcessingFailed,    // a synchronous upload whose processing failed
    NotScheduled,        // storing or queueing the bundle failed
};

// The error kind of a refused upload; none for an accepted one. The agent keeps a bundle refused as
// Unavailable and sends it again later, which is what every refusal but two asks of it: an old-format
// bundle is InvalidInput, and a synchronous upload whose processing failed is Internal.
std::optional<utils::ErrorCode> uploadRefusal(UploadOutcome outcome) noexcept;

}  // namespace events
