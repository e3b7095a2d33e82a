#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace utils
{

// Writes the bytes into the file at the path, replacing any earlier content, and returns the path. A
// file made here is open to its owner alone (0600) and a symbolic link at the path is not followed.
// std::runtime_error "Failed creating temporary file: <path>" when the file cannot be written; a file
// that was opened but not written whole may remain, and the caller removes it with removeIfExists.
std::filesystem::path createTemporaryFile(std::filesystem::path path, std::string_view bytes);

// Deletes what is at the path when something is there: a file, a link, an empty folder. Reports nothing;
// a folder with content stays.
void removeIfExists(std::filesystem::path path) noexcept;

// A folder of its own for one piece of work's temporary files: made under the parent with a unique name
// and mode 0700, and removed with everything in it when the object goes.
class TemporaryDirectory
{
public:
    // The parent is made (0700) when it is missing. std::runtime_error when the folder cannot be made.
    TemporaryDirectory(const std::filesystem::path& parent, std::string_view prefix);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace utils
