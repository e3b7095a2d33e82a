#pragma once

#include <filesystem>

namespace web
{

// A folder of one download's files, made new under "<root>/VQ" with a random name, that only this
// account can enter; it goes with what it holds when the object goes, unless keep() was called. The
// folder "VQ" is made when missing and used only when it is a real folder of this account that no one
// else may write into, so that another account cannot steer the files elsewhere.
class PrivateWorkFolder
{
public:
    // std::system_error when either folder cannot be made or "VQ" is not safe to use.
    explicit PrivateWorkFolder(const std::filesystem::path& root);
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    void keep() noexcept { m_keep = true; }

    // Removes a folder made here and kept, with its files; errors are ignored.
    static void remove(const std::filesystem::path& folder) noexcept;

private:
    std::filesystem::path m_path;
    bool m_keep = false;
};

}  // namespace web
