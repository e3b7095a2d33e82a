/*
 * Maps each upload outcome to the error kind of its refusal, or to no error when the upload was
 * accepted.
 */
#include "events/ingestion/UploadOutcome.h"

#include "common/errors/Bug.h"

namespace events
{

std::optional<utils::ErrorCode> uploadRefusal(UploadOutcome outcome) noexcept
{
    // There is no default label, so compilers that check enum switches can point out a new outcome
    // left unmapped. A value outside the enumeration falls past the switch to the bug check.
    switch (outcome)
    {
    case UploadOutcome::Stored:
    case UploadOutcome::Processed:
    case UploadOutcome::Duplicate:
    case UploadOutcome::Flushed:
        return std::nullopt;
    case UploadOutcome::OldFormat:
        return utils::ErrorCode::InvalidInput;
    case UploadOutcome::ProcessingFailed:
        return utils::ErrorCode::Internal;
    case UploadOutcome::AdmissionBusy:
    case UploadOutcome::UnmanagedComputer:
    case UploadOutcome::QueueFull:
    case UploadOutcome::StorageFull:
    case UploadOutcome::ComputerLimit:
    case UploadOutcome::ComputerBehind:
    case UploadOutcome::NotProcessedInTime:
    case UploadOutcome::NotScheduled:
        return utils::ErrorCode::Unavailable;
    }
    VQ_BUG_IF(true, "an upload outcome outside its enumeration");
    return utils::ErrorCode::Internal;
}

}  // namespace events
