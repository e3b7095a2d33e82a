#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils
{

// Writes a zip archive into a stream, one entry after the other, each encrypted with the traditional
// PKWARE stream cipher ("ZipCrypto") when a password is held, so that the stock tools of every desktop
// open it. Entries are compressed whole in memory before they are written: the archives made here hold
// reports and script fragments, not bulk data. No Zip64: an entry or an archive past 4 GiB is refused.
class StreamZipCreator
{
public:
    static constexpr std::uint16_t kStored = 0;
    static constexpr std::uint16_t kDeflated = 8;
    static constexpr std::size_t kMaxPasswordLength = 127;

    // The password is kept as single-byte text; a password that is empty or holds a character above
    // 127 becomes empty, and hasValidPassword() then says so. The stream is not owned.
    StreamZipCreator(std::ostream& out, std::u16string_view password, std::uint16_t method = kDeflated);
    StreamZipCreator(std::ostream& out, std::string_view password, std::uint16_t method = kDeflated);
    ~StreamZipCreator();
    StreamZipCreator(const StreamZipCreator&) = delete;
    StreamZipCreator& operator=(const StreamZipCreator&) = delete;

    // A password of 1 to 127 ASCII characters.
    bool hasValidPassword() const noexcept;
    bool isAttached() const noexcept { return m_out != nullptr; }
    bool isFinished() const noexcept { return m_finished; }

    // Adds one entry. The name is a relative path with '/' separators; a name that is empty, absolute,
    // or climbs with "..", a name past 65535 bytes and a second entry of the same name throw
    // std::invalid_argument. std::runtime_error when the archive is finished or the stream fails.
    void addEntry(std::string_view name, std::string_view content, std::optional<std::int64_t> unixTime = {});
    // Adds a file's bytes; std::runtime_error when it cannot be read.
    void addFile(std::string_view name, const std::filesystem::path& path, std::optional<std::int64_t> unixTime = {});
    // Writes the central directory; later additions throw. std::runtime_error when the stream fails.
    void finish();

private:
    struct Entry
    {
        std::string name;
        std::uint32_t crc = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
        std::uint16_t dosTime = 0;
        std::uint16_t dosDate = 0;
        std::uint16_t method = 0;
    };

    void write(std::string_view bytes);

    std::ostream* m_out;
    std::string m_password;
    std::uint16_t m_method;
    std::vector<Entry> m_entries;
    std::uint64_t m_written = 0;
    bool m_finished = false;
};

}  // namespace utils
