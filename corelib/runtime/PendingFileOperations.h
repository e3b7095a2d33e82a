#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace corelib
{

// Deletions and moves kept for the next start of the program (what the system carries out at restart on
// other platforms): recorded in a list file (mode 0600) under an flock, carried out in order and forgotten
// by processAtStart.
class PendingFileOperations
{
public:
    explicit PendingFileOperations(std::filesystem::path listFile);

    // An empty target records a deletion. 0, or a runtime status code.
    int schedule(const std::string& path, const std::string& target);
    // Carries out every recorded operation; a source that no longer exists counts as done. Answers the number
    // of operations that failed; the list is empty afterwards either way.
    std::size_t processAtStart();

    // The process's list, which the file streams use for their operations at restart (none until set).
    static void setProcessList(std::shared_ptr<PendingFileOperations> list);
    static std::shared_ptr<PendingFileOperations> processList();

private:
    std::filesystem::path m_file;
    std::mutex m_mutex;
};

}  // namespace corelib
