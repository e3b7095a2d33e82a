#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace utils
{
class ITimeSource;
}

namespace updater
{
// Copies the file of a "FILE:" address: a file in a folder on this machine, which may be a folder the operator
// mounted from a share. Connecting a share ("\\server\share\..." or "//server/share/...") with the updater's
// account is the mount's business on this system, so such an address is refused, and so is a path that is not
// absolute or that holds an empty, "." or ".." part: the names a version file gives are joined to the folder it
// came from, and none may lead out of it. What is copied is checked by the caller as a download is.
class SmbTransport
{
public:
    struct Options
    {
        // The largest file one copy may make the updater hold or write.
        std::uint64_t maxBytes = 256ull * 1024 * 1024;
        // A file that is not there is looked for again for this long: a folder mounted from a share may show a
        // file just copied onto the share a moment late.
        std::chrono::milliseconds wait{3000};
        // Told of the file's name and its bytes: half of them once the file is read, the rest once it is kept.
        std::function<void(std::string_view fileName, std::uint64_t bytes)> progress;
    };

    // `time` paces the looks for a late file and must outlive the transport.
    SmbTransport(Options options, utils::ITimeSource& time);

    // The whole file into out, which holds nothing else afterwards (nothing at all after a failure). 0 or a code
    // of the downloads. maxBytes, when not 0, bounds this copy below the options' bound.
    std::uint32_t copyFile(std::string_view address, std::string& out, std::uint64_t maxBytes = 0);
    // The whole file into outputPath, created anew (its folder too); a failure leaves no output file.
    std::uint32_t copyFile(std::string_view address, const std::filesystem::path& outputPath);

    // What the last copy that failed was of and why, in words for the log; empty after a success.
    const std::string& lastFailure() const noexcept { return m_lastFailure; }

private:
    // Reads the file of the address, setting the failure text when it cannot; fileName receives its last part.
    std::uint32_t read(std::string_view address, std::string& bytes, std::string& fileName, std::uint64_t maxBytes);
    void pause(std::chrono::milliseconds duration) const;

    Options m_options;
    utils::ITimeSource& m_time;
    std::string m_lastFailure;
    // Every pause waits on these, so that a time source that keeps its waiters finds the same ones each time.
    mutable std::mutex m_pauseMutex;
    mutable std::condition_variable m_pauseWoken;
};

}  // namespace updater
