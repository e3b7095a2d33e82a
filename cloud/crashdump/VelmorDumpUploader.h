#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/crashdump/IDumpUploader.h"
#include "cloud/crashdump/MultipartUpload.h"
#include "cloud/crashdump/UploadForm.h"
#include "common/utils/Ticks.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace crashdump
{

// Sends the dumps of the Diagnostics folder to the crash-report service, one dump per upload, newest first:
// the newest on the caller's thread, the others from a thread of its own, five minutes apart. A dump is
// gzip-compressed into a temporary file, announced with a form keyed by the SHA-1 of the dump, and sent
// only when the service asks for it; a dump that the service took or already has is deleted.
//
// Settings (read at construction): Common.DumpUploadHost, Common.DumpUploadTestingHost (the testing flag
// chooses), Common.DumpUploadPort (443), Common.DumpUploadPath ("/query/vmsquery.php") and
// Common.DumpUploadTrustedCertificates (a folder or PEM file trusted beside the machine's roots).
class VelmorDumpUploader : public IDumpUploader
{
public:
    struct PreparedDump
    {
        std::filesystem::path temporaryPath;
        std::array<std::uint8_t, 20> digest{};
        std::uint64_t compressedSize = 0;
    };

    // Given each wait before it starts; returns the wait to use instead. Tests shorten waits with it.
    using WaitHook = std::function<utils::Ticks(utils::Ticks)>;

    // time stamps the forms and measures the waits between dumps; it outlives the uploader.
    VelmorDumpUploader(IReporting& reporting, const utils::ConfigurationManager& configuration, bool testing,
                       std::filesystem::path diagnosticsFolder, utils::ITimeSource& time);
    // Stops the worker (a wait ends at once; an upload in progress is waited for).
    ~VelmorDumpUploader() override;
    VelmorDumpUploader(const VelmorDumpUploader&) = delete;
    VelmorDumpUploader& operator=(const VelmorDumpUploader&) = delete;

    void start() override;

    void setWaitHook(WaitHook hook) { m_waitHook = std::move(hook); }
    const UploadTarget& target() const noexcept { return m_target; }
    const std::string& machineIdentifier() const noexcept { return m_machineIdentifier; }

    // Regular files of the folder named *.dmp or *.mdmp (any case); none when the folder cannot be read.
    static std::vector<std::filesystem::path> findDumpFiles(const std::filesystem::path& folder);
    static bool isDumpFile(const std::filesystem::path& path);
    // Newest first by last-write time; files whose time cannot be read go last.
    static void sortNewestFirst(std::vector<std::filesystem::path>& files);
    // The compressed copy in a new temporary file, the SHA-1 of the dump and the compressed size.
    static std::optional<PreparedDump> prepareDump(const std::filesystem::path& dump);
    // The form announcing the dump at the given time; nothing when the time cannot be converted.
    std::optional<UploadForm> buildForm(const PreparedDump& prepared, std::int64_t unixSeconds) const;

    static constexpr std::uint64_t kLargeDumpSize = 10'485'760;
    static constexpr utils::Ticks kPauseBetweenDumps{3'000'000'000};  // 300 s
    static constexpr utils::Ticks kOneMinute{600'000'000};
    static constexpr std::size_t kReplyBufferSize = 4096;

private:
    void uploadRemaining(std::vector<std::filesystem::path> files);
    bool waitForStop(utils::Ticks duration);
    bool stopRequested();
    void processDump(const std::filesystem::path& dump);
    bool postForm(const UploadForm& form, UploadReply& reply);
    void sendDump(UploadForm& form, const std::filesystem::path& dump, const PreparedDump& prepared);

    IReporting& m_reporting;
    const utils::ConfigurationManager& m_configuration;
    utils::ITimeSource& m_time;
    UploadTarget m_target;
    std::filesystem::path m_diagnosticsFolder;
    std::string m_machineIdentifier;
    WaitHook m_waitHook;
    std::thread m_worker;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_condition;
};

}  // namespace crashdump
