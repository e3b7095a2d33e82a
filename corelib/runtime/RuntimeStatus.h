#pragma once

namespace corelib
{

// The status codes that the runtime's operations answer; 0 is success. Parts of the runtime with codes of
// their own (the transports, the zip writer) add ranges beside these.
inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusFailure = 5000;
inline constexpr int kStatusNotSupported = 7000;
inline constexpr int kStatusOutOfMemory = 7002;
inline constexpr int kStatusNoTemporaryName = 7006;
inline constexpr int kStatusBufferTooSmall = 7009;
inline constexpr int kStatusInvalidArgument = 7010;
inline constexpr int kStatusBadRecord = 7011;
inline constexpr int kStatusNoSuchRecord = 7016;
inline constexpr int kStatusDeletePending = 7027;
inline constexpr int kStatusReadFault = 9001;
inline constexpr int kStatusWriteFault = 9002;
inline constexpr int kStatusAlreadyOpen = 9005;
inline constexpr int kStatusAccessDenied = 9006;
inline constexpr int kStatusError21 = 9008;
inline constexpr int kStatusSharingViolation = 9009;
inline constexpr int kStatusFileNotFound = 9010;
inline constexpr int kStatusPathNotFound = 9011;
inline constexpr int kStatusEmptiedNotRemoved = 9015;
inline constexpr int kStatusFileReplaced = 9016;
inline constexpr int kStatusAlreadyExists = 12003;

}  // namespace corelib
