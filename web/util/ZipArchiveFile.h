#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corelib
{
class CFileStream;
class StreamZipCreator;
}  // namespace corelib

namespace web
{

// A password-protected zip archive being written to a file, every entry encrypted with the traditional cipher
// that the stock tools of every desktop open. The file is made anew (0600, replacing one that was there).
class ZipArchiveFile
{
public:
    // std::runtime_error "Failed creating archive" when the file cannot be made, or the password is not
    // 1 to 127 ASCII characters; nothing stays open then.
    ZipArchiveFile(const std::filesystem::path& path, std::u16string_view password);
    ZipArchiveFile(const std::filesystem::path& path, std::string_view password);
    ~ZipArchiveFile();
    ZipArchiveFile(const ZipArchiveFile&) = delete;
    ZipArchiveFile& operator=(const ZipArchiveFile&) = delete;

    // Adds one entry (no time: now). The name is a relative path with '/' separators; a name that is empty,
    // absolute, climbs with "..", holds '\' or NUL, is past 65535 bytes, or repeats an earlier one throws
    // std::invalid_argument. std::logic_error after close(); std::runtime_error when the entry cannot be written.
    void addEntry(std::string_view name, std::string_view content, std::optional<std::int64_t> unixTime = {});
    // Adds a file's bytes; std::runtime_error when it cannot be read.
    void addFile(std::string_view name, const std::filesystem::path& path, std::optional<std::int64_t> unixTime = {});

    // Finishes the archive and closes the file; std::runtime_error when the file cannot be written whole.
    void close();

private:
    void open(const std::filesystem::path& path, std::u16string password);
    void checkName(std::string_view name) const;

    std::unique_ptr<corelib::CFileStream> m_file;
    std::unique_ptr<corelib::StreamZipCreator> m_creator;
    std::set<std::string, std::less<>> m_names;
};

}  // namespace web
