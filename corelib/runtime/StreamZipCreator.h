#pragma once

#include "corelib/runtime/IDeflatedDataConsumer.h"
#include "corelib/runtime/RawDeflater.h"
#include "corelib/runtime/ZipCipher.h"
#include "corelib/runtime/ZipEntry.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corelib
{

class CStream;

// Zip status codes beside the runtime's common ones.
inline constexpr int kStatusZipRecordShort = 7005;
inline constexpr int kStatusZipPositionLost = 7008;
inline constexpr int kStatusZipNoPosition = 9014;

// Writes a ZIP64 archive into a seekable output stream, one input stream per entry, every entry encrypted
// with the traditional PKWARE cipher and deflated when that makes it smaller, else stored. Memory use is one
// chunk of 65535 bytes plus the deflater's block, whatever the inputs' sizes. A failed entry leaves no trace
// in the output; a failed finish leaves it empty. Nothing throws.
class StreamZipCreator : public IDeflatedDataConsumer
{
public:
    // The password counts only when it is not empty and all ASCII; the output is not owned.
    StreamZipCreator(CStream* output, std::optional<std::u16string_view> password, std::uint16_t method = kZipDeflated,
                     RandomSource random = systemRandomBytes);
    ~StreamZipCreator() override;

    // An entry named after the input's file and dated now.
    int addStream(CStream& input);
    // A null name takes the input's file name; no time means now (100-ns units since 1601, UTC).
    int addEntry(CStream& input, const char* name, std::optional<std::uint64_t> fileTime);
    // The central directory and the end records.
    int finish();

    int consume(std::uint8_t* data, std::uint64_t length) override;

    const std::vector<ZipEntry>& entries() const noexcept { return m_entries; }

private:
    int writeEntry(CStream& input, ZipEntry& entry, std::uint64_t size, bool wholeInBuffer);
    // The local header, the name and the extra field at the entry's offset, then the encryption header when
    // withEncryptionHeader is set.
    int writeHead(const ZipEntry& entry, bool withEncryptionHeader);
    int deflateEntry(CStream& input, std::uint64_t size, bool wholeInBuffer, std::uint64_t& total);
    int storeEntry(CStream& input, std::uint64_t size);
    int writeDirectory();
    bool encrypting() const noexcept { return m_encrypt && m_cipher.passwordUsable(); }

    std::vector<std::uint8_t> m_buffer;
    std::vector<ZipEntry> m_entries;
    ZipCipher m_cipher;
    bool m_encrypt = true;
    RawDeflater m_deflater;
    std::uint16_t m_method;
    bool m_finished = false;
    CStream* m_output;
};

}  // namespace corelib
