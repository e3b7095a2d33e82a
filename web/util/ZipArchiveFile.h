#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "common/archive/StreamZipCreator.h"

namespace web
{

// A password-protected zip archive being written to a file. The file is made anew (0600, replacing one
// that was there) and the archive's entries are added and finished through creator(). The creator goes
// before the file is closed.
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

    // std::logic_error after close().
    utils::StreamZipCreator& creator();

    // Finishes the archive and closes the file; std::runtime_error when the file cannot be written whole.
    void close();

private:
    template <typename Password>
    void open(const std::filesystem::path& path, Password password);

    std::ofstream m_file;
    std::unique_ptr<utils::StreamZipCreator> m_creator;
};

}  // namespace web
