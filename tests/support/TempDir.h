#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vqtest
{

// A fresh private folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "vq-test") : TempDir(prefix, std::filesystem::temp_directory_path()) {}
    // The same below another parent folder.
    TempDir(const std::string& prefix, const std::filesystem::path& parent)
    {
        std::string pattern = (parent / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("Cannot create a temporary folder from " + pattern);
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // A parent for the folders of a test's own database server, which creates, syncs and removes files by the
    // hundred: memory when the machine has room there (several times faster than a disk), else the system's
    // temporary folder.
    static std::filesystem::path memoryParent()
    {
        std::error_code error;
        const std::filesystem::space_info space = std::filesystem::space("/dev/shm", error);
        if (!error && space.available > (std::uintmax_t{2} << 30) && ::access("/dev/shm", W_OK) == 0)
            return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

}  // namespace vqtest
