#include "corelib/runtime/ErrorNumbers.h"

#include "corelib/runtime/RuntimeStatus.h"

#include <cerrno>

namespace corelib
{

namespace
{

constexpr std::uint32_t kRuntimeErrorBase = 0xE0080000u;
constexpr int kOwnNumberFlag = 0x8000;

struct SystemCode
{
    int number;
    std::uint32_t code;
};

// The numbers that have a Windows code of the same meaning.
constexpr SystemCode kSystemCodes[] = {
    {0, 0},  {2, 8},  {3, 30},  {4, 29},    {6, 38},   {7, 1392}, {8, 122},  {10, 87},  {11, 2},
    {12, 3}, {13, 5}, {14, 32}, {15, 1460}, {38, 183}, {49, 19},  {93, 112}, {100, 21}, {101, 123},
};

// Further Windows codes that read back as a runtime number.
constexpr SystemCode kReadOnlyCodes[] = {{19, 33}, {94, 303}, {16, 10035}};

struct SocketCode
{
    std::uint32_t code;
    int number;
};

constexpr SocketCode kSocketCodes[] = {
    {10004, 17},   {10009, 34}, {10013, 13}, {10022, 10}, {10024, 43}, {10035, 16}, {10036, 16}, {10037, 81},
    {10056, 81},   {10038, 63}, {10039, 64}, {10040, 65}, {10041, 66}, {10042, 67}, {10043, 68}, {10044, 69},
    {10045, 3001}, {10046, 70}, {10047, 71}, {10048, 72}, {10049, 73}, {10050, 74}, {10051, 80}, {10065, 80},
    {11001, 80},   {10052, 76}, {10053, 77}, {10054, 27}, {10055, 78}, {10057, 26}, {10058, 28}, {10101, 28},
    {10060, 15},   {10061, 23}, {10112, 23}, {10062, 53}, {10063, 32}, {10064, 79}, {10069, 83}, {10071, 12},
    {10092, 91},   {10093, 91}, {10103, 85}, {10111, 85}, {10108, 92}, {10109, 92}, {11004, 55},
};

struct ErrnoNumber
{
    int errnoValue;
    int number;
};

constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOMEM, 2},           {EIO, 3},
    {EINVAL, 10},          {ENOENT, 11},
    {ENOTDIR, 12},         {EACCES, 13},
    {EPERM, 13},           {EISDIR, 13},
    {EBUSY, 14},           {ETXTBSY, 14},
    {EWOULDBLOCK, 16},     {EINPROGRESS, 16},
    {ETIMEDOUT, 15},       {EINTR, 17},
    {ECONNREFUSED, 23},    {ENOTCONN, 26},
    {ECONNRESET, 27},      {EPIPE, 28},
    {ESHUTDOWN, 28},       {EBADF, 34},
    {EEXIST, 38},          {ENOTEMPTY, 38},
    {EMFILE, 43},          {ENFILE, 43},
    {EROFS, 49},           {ELOOP, 53},
    {ENOTSOCK, 63},        {EDESTADDRREQ, 64},
    {EMSGSIZE, 65},        {EPROTOTYPE, 66},
    {ENOPROTOOPT, 67},     {EPROTONOSUPPORT, 68},
    {ESOCKTNOSUPPORT, 69}, {EPFNOSUPPORT, 70},
    {EAFNOSUPPORT, 71},    {EADDRINUSE, 72},
    {EADDRNOTAVAIL, 73},   {ENETDOWN, 74},
    {ENETRESET, 76},       {ECONNABORTED, 77},
    {ENOBUFS, 78},         {EHOSTDOWN, 79},
    {EHOSTUNREACH, 80},    {ENETUNREACH, 80},
    {EALREADY, 81},        {EISCONN, 81},
    {EDQUOT, 83},          {ECANCELED, 85},
    {ENOSPC, 93},          {ENAMETOOLONG, 101},
    {EOPNOTSUPP, 3001},    {ENXIO, 100},
    {ENODEV, 100},         {EFBIG, 93},
    {EOVERFLOW, 10},
};

struct StatusOfError
{
    int number;
    int status;
};

constexpr StatusOfError kStatusOfError[] = {
    {kErrorOutOfMemory, kStatusOutOfMemory},
    {kErrorReadFault, kStatusReadFault},
    {kErrorWriteFault, kStatusWriteFault},
    {kErrorBufferTooSmall, kStatusBufferTooSmall},
    {kErrorInvalidArgument, kStatusInvalidArgument},
    {kErrorFileNotFound, kStatusFileNotFound},
    {kErrorPathNotFound, kStatusPathNotFound},
    {kErrorAccessDenied, kStatusAccessDenied},
    {kErrorSharingViolation, kStatusSharingViolation},
    {20, kStatusAlreadyExists},
    {kErrorAlreadyExists, kStatusAlreadyExists},
    {21, kStatusError21},
    {kErrorDeletePending, kStatusDeletePending},
    {kErrorFileReplaced, kStatusFileReplaced},
    {kErrorEmptiedNotRemoved, kStatusEmptiedNotRemoved},
};

// The numbers without a Windows code that keep their own value above the runtime's base.
bool storedAboveBase(int number)
{
    return number == 1 || number == 5 || number == 9 || (number >= 16 && number <= 37) ||
           (number >= 39 && number <= 48) || (number >= 50 && number <= 92) || (number >= 94 && number <= 99) ||
           (number >= 1000 && number <= 1003) || (number >= 2000 && number <= 2003) || number == 3001;
}

bool readableAboveBase(std::uint32_t n)
{
    return (n >= 2 && n <= 99) || (n >= 1000 && n <= 1003) || (n >= 2000 && n <= 2003) || n == 3001;
}

thread_local std::uint32_t t_lastError = 0;

}  // namespace

std::uint32_t errorToSystem(int number) noexcept
{
    for (const auto& entry : kSystemCodes)
        if (entry.number == number)
            return entry.code;
    if (number > 0 && (number & kOwnNumberFlag) != 0)
        return static_cast<std::uint32_t>(number) | kRuntimeErrorBase;
    if (storedAboveBase(number))
        return kRuntimeErrorBase + static_cast<std::uint32_t>(number);
    return 87;
}

int errorFromSystem(std::uint32_t value) noexcept
{
    if ((value & kOwnNumberFlag) != 0)
        return static_cast<int>(value & 0xFFFF);
    for (const auto& entry : kSystemCodes)
        if (entry.code == value)
            return entry.number;
    for (const auto& entry : kReadOnlyCodes)
        if (entry.code == value)
            return entry.number;
    if (value >= kRuntimeErrorBase && readableAboveBase(value - kRuntimeErrorBase))
        return static_cast<int>(value - kRuntimeErrorBase);
    return kErrorUnknown;
}

int errorFromSocket(std::uint32_t code) noexcept
{
    if (code < 10000)
        return errorFromSystem(code);
    for (const auto& entry : kSocketCodes)
        if (entry.code == code)
            return entry.number;
    return kErrorUnknown;
}

int errorFromErrno(int errnoValue) noexcept
{
    if (errnoValue == 0)
        return kErrorSuccess;
    for (const auto& entry : kErrnoNumbers)
        if (entry.errnoValue == errnoValue)
            return entry.number;
    return kErrorUnknown;
}

int statusFromError(int number) noexcept
{
    for (const auto& entry : kStatusOfError)
        if (entry.number == number)
            return entry.status;
    return kStatusFailure;
}

std::uint32_t lastError() noexcept
{
    return t_lastError;
}

void setLastError(std::uint32_t value) noexcept
{
    t_lastError = value;
}

int lastErrorNumber() noexcept
{
    return errorFromSystem(t_lastError);
}

void setLastErrorNumber(int number) noexcept
{
    t_lastError = errorToSystem(number);
}

void setLastErrorFromErrno() noexcept
{
    setLastErrorNumber(errorFromErrno(errno));
}

int statusFromLastError() noexcept
{
    return statusFromError(lastErrorNumber());
}

}  // namespace corelib
