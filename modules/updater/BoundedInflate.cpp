/*
 * Decompresses a body held in memory with zlib, in steps of 64 KiB, and gives up once the output
 * would pass the caller's limit. inflateBounded chooses the window setting and inflateWith makes
 * one complete attempt with it. An attempt that does not finish cleanly leaves the output empty.
 */
#include "modules/updater/BoundedInflate.h"

#include <zlib.h>

#include <vector>

namespace updater
{
namespace
{
InflateResult inflateWith(std::string_view coded, int windowBits, std::uint64_t limit, std::string& decoded)
{
    decoded.clear();
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return InflateResult::kCorrupt;
    std::vector<unsigned char> buffer(64 * 1024);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    stream.avail_in = static_cast<uInt>(coded.size());
    InflateResult result = InflateResult::kCorrupt;
    for (;;)
    {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = buffer.size() - stream.avail_out;
        // Checked before appending: with a limit of 100000, a first full buffer of 65536 is kept,
        // and a second would make 131072 and ends in kTooLarge.
        if (decoded.size() + produced > limit)
        {
            result = InflateResult::kTooLarge;
            break;
        }
        decoded.append(reinterpret_cast<const char*>(buffer.data()), produced);
        if (status == Z_STREAM_END)
        {
            // Bytes after the end of the stream would be data nobody checked.
            result = stream.avail_in == 0 ? InflateResult::kDone : InflateResult::kCorrupt;
            break;
        }
        // No output and no input left means the data stops before its end marker; the result is
        // then still kCorrupt.
        if (status != Z_OK || (produced == 0 && stream.avail_in == 0))
            break;
    }
    inflateEnd(&stream);
    if (result != InflateResult::kDone)
        decoded.clear();
    return result;
}
}  // namespace

InflateResult inflateBounded(std::string_view coded, bool gzip, std::uint64_t limit, std::string& decoded)
{
    // zlib counts input in 32 bits here, so a larger size would be cut by the cast. The output
    // string is not touched in this case.
    if (coded.size() > UINT32_MAX)
        return InflateResult::kTooLarge;
    // Adding 16 to the window bits makes zlib expect a gzip header; a negative value, as below,
    // means raw deflate without any header.
    if (gzip)
        return inflateWith(coded, 16 + MAX_WBITS, limit, decoded);
    const InflateResult wrapped = inflateWith(coded, MAX_WBITS, limit, decoded);
    // Only a corrupt result earns the raw attempt; kTooLarge is final.
    return wrapped == InflateResult::kCorrupt ? inflateWith(coded, -MAX_WBITS, limit, decoded) : wrapped;
}

}  // namespace updater
