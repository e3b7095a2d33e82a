#pragma once

#include <cstdint>

namespace corelib
{

// The runtime's own error numbers. A helper that fails stores one as the thread's last error (in the form of
// the Windows code of the same meaning where there is one) and answers -1, null or false; its caller reads it
// back with lastErrorNumber or turns it into a status code with statusFromError.
inline constexpr int kErrorSuccess = 0;
inline constexpr int kErrorUnknown = 1;
inline constexpr int kErrorOutOfMemory = 2;
inline constexpr int kErrorReadFault = 3;
inline constexpr int kErrorWriteFault = 4;
inline constexpr int kErrorEndOfFile = 6;
inline constexpr int kErrorFileCorrupt = 7;
inline constexpr int kErrorBufferTooSmall = 8;
inline constexpr int kErrorInvalidArgument = 10;
inline constexpr int kErrorFileNotFound = 11;
inline constexpr int kErrorPathNotFound = 12;
inline constexpr int kErrorAccessDenied = 13;
inline constexpr int kErrorSharingViolation = 14;
inline constexpr int kErrorTimedOut = 15;
inline constexpr int kErrorWouldBlock = 16;
inline constexpr int kErrorInterrupted = 17;
inline constexpr int kErrorLockViolation = 19;
inline constexpr int kErrorRefused = 23;
inline constexpr int kErrorNotConnected = 26;
inline constexpr int kErrorConnectionReset = 27;
inline constexpr int kErrorShutDown = 28;
inline constexpr int kErrorBadHandle = 34;
inline constexpr int kErrorAlreadyExists = 38;
inline constexpr int kErrorReadOnlyMedium = 49;
inline constexpr int kErrorHostUnreachable = 80;
inline constexpr int kErrorDiskFull = 93;
inline constexpr int kErrorDeletePending = 94;
inline constexpr int kErrorFileReplaced = 96;
inline constexpr int kErrorEmptiedNotRemoved = 98;
inline constexpr int kErrorDeviceNotReady = 100;
inline constexpr int kErrorInvalidName = 101;
inline constexpr int kErrorNotSupported = 3001;

// The last-error value that stands for a runtime number, and back.
std::uint32_t errorToSystem(int number) noexcept;
int errorFromSystem(std::uint32_t value) noexcept;
// A Windows Sockets code (10000 and above; lower codes are read as errorFromSystem reads them).
int errorFromSocket(std::uint32_t code) noexcept;
// The runtime number of a POSIX errno value, so that helpers over system calls report in the same terms.
int errorFromErrno(int errnoValue) noexcept;

// The status code of a runtime error number. Number 0 gives 5000: it is only asked after a failure, and a
// failure that left no number must not read as success.
int statusFromError(int number) noexcept;

// The calling thread's last error: the stored value, and the runtime numbers stored and read through it.
std::uint32_t lastError() noexcept;
void setLastError(std::uint32_t value) noexcept;
int lastErrorNumber() noexcept;
void setLastErrorNumber(int number) noexcept;
// Stores the runtime number of the current errno.
void setLastErrorFromErrno() noexcept;
// The status code of the thread's last error.
int statusFromLastError() noexcept;

}  // namespace corelib
