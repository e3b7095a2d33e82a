#pragma once

#include <cstdint>

// The options block the host fills for one run of the module updater engine; the engine only reads it. Texts are
// zero-terminated UTF-16 in arrays of fixed capacity.
namespace updater
{
// The single callback through which the engine talks to its host: message, argument record, the host's data.
using UpdaterCallback = std::uint32_t (*)(std::uint32_t message, void* argument, void* userData);

struct UpdaterEngineOptions
{
    std::uint8_t flags = 0;
    std::uint32_t reserved1024 = 0;
    char16_t server[256] = {};
    char16_t defaultServer[256] = {};
    char16_t serverUser[64] = {};
    char16_t serverPassword[64] = {};
    std::uint32_t proxyEnabled = 0;
    char16_t proxyAddress[256] = {};
    std::uint32_t proxyPort = 0;
    char16_t proxyUser[64] = {};
    char16_t proxyPassword[64] = {};
    std::uint32_t proxyDirectFallback = 0;
    std::uint32_t shareLogonType = 0;
    char16_t shareUser[64] = {};
    char16_t sharePassword[64] = {};
    std::uint32_t disconnectShares = 0;
    std::uint32_t sizeLimitEnabled = 0;
    std::int32_t sizeLimitKiB = 0;
    const std::uint32_t* userAgentFlag = nullptr;
    UpdaterCallback callback = nullptr;
    void* userData = nullptr;
    char16_t optionStore[260] = {};
    char16_t optionStoreSection[260] = {};
    std::uint32_t languageId = 0;
    std::uint32_t channel = 0;
    std::uint32_t installMode = 0;
    std::uint32_t spreadOffAll = 0;
    std::uint32_t hostTag1 = 0;
    std::uint32_t hostTag2 = 0;
    std::uint32_t develChannel = 0;
    char16_t languageTag[8] = {};
    char16_t productId[256] = {};
    char16_t productVersion[32] = {};
    std::uint32_t structVersion = 0;
    std::uint32_t rollbackEnabled = 0;
    std::int32_t maxBackups = 0;
    std::int32_t rollbackDays = 0;
    std::uint32_t spreadOffRegular = 0;
    std::uint32_t cdnFlag = 0;
    std::uint32_t spreadOffKind2 = 0;
    std::uint32_t forceHttps = 0;
    std::uint32_t skipGroupCheck = 0;
};

// Messages the engine sends to its host.
namespace message
{
// The start of a progress (argument ProgressStart).
constexpr std::uint32_t kProgressStart = 2;
constexpr std::uint32_t kFileProgress = 3;
constexpr std::uint32_t kState = 6;
constexpr std::uint32_t kInstallDetail = 7;
constexpr std::uint32_t kUserAgent = 15;
constexpr std::uint32_t kUpdateGroups = 19;
// Whether a download larger than the size limit may go ahead (argument DownloadConfirmation); 0 refuses it.
constexpr std::uint32_t kConfirmDownload = 20;
// Whether an explicitly configured server that is none of the stored default servers is refused (non-zero).
// The argument is the configured server text (options.server).
constexpr std::uint32_t kRefuseUnknownServer = 25;
constexpr std::uint32_t kLoadCore = 26;
constexpr std::uint32_t kUnloadCore = 27;
constexpr std::uint32_t kAcquireCore = 28;
constexpr std::uint32_t kReleaseCore = 29;
// Where the packages just downloaded came from (argument DownloadLocation).
constexpr std::uint32_t kDownloadedFrom = 32;
}  // namespace message

// Argument of message 3: what is happening to which file.
struct FileProgress
{
    std::uint32_t kind = 0;  // 1 downloading, otherwise compiling
    std::uint64_t count = 0;
    char16_t fileName[260] = {};
    std::uint32_t identifier = 0;
};

// Argument of message 2.
namespace progress_kind
{
constexpr std::uint32_t kDownloadBytes = 1;
constexpr std::uint32_t kModulesToApply = 2;
}  // namespace progress_kind
struct ProgressStart
{
    std::int32_t reserved = 0;
    std::uint32_t kind = 0;
    std::uint64_t amount = 0;
};

// Argument of message 20: the bytes to download (at most the largest 32-bit signed value) and the host's tags.
struct DownloadConfirmation
{
    std::int32_t size = 0;
    std::uint32_t hostTag1 = 0;
    std::uint32_t hostTag2 = 0;
};

// Argument of message 32: the server address the run downloaded from.
struct DownloadLocation
{
    char16_t server[256] = {};
};

// Result codes of the engine.
namespace result
{
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kRunInProgress = 0x1001;
constexpr std::uint32_t kDeletionFailed = 0x1021;
constexpr std::uint32_t kProtocolNotSupported = 0x1203;
constexpr std::uint32_t kUnknownServerRefused = 0x1206;
// Cancelled, or the download refused by the host.
constexpr std::uint32_t kCancelled = 0x2107;
constexpr std::uint32_t kNoSession = 0x3001;
constexpr std::uint32_t kNoOptions = 0x3304;
constexpr std::uint32_t kNoCallback = 0x3305;
constexpr std::uint32_t kNoCore = 0x4002;
constexpr std::uint32_t kNothingToUpdate = 0x5003;
constexpr std::uint32_t kPaused = 0x7000;
}  // namespace result

// Session states, reported with message 6 on every change.
namespace state
{
constexpr std::uint32_t kReady = 0;
constexpr std::uint32_t kPreparing = 1;
constexpr std::uint32_t kDownloading = 2;
constexpr std::uint32_t kUpdating = 3;
constexpr std::uint32_t kUpdated = 7;
}  // namespace state

}  // namespace updater
