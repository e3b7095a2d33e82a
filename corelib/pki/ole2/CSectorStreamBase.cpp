#include "corelib/pki/ole2/CSectorStreamBase.h"

namespace corelib::streams
{

bool CSectorStreamBase::CopyTo(CStream& output, std::int64_t length) noexcept
{
    std::uint8_t chunk[8192];
    while (length > 0)
    {
        const std::int64_t want = length < static_cast<std::int64_t>(sizeof chunk) ? length : sizeof chunk;
        const std::int64_t got = Read(chunk, want);
        if (got <= 0)
            return false;
        if (output.Write(chunk, got) != got)
            return false;
        length -= got;
    }
    return true;
}

}  // namespace corelib::streams
