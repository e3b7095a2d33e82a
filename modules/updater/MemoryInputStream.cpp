#include "modules/updater/MemoryInputStream.h"

#include <cstring>

namespace updater
{

MemoryInputStream::~MemoryInputStream()
{
    close();
}

int MemoryInputStream::open(const std::uint8_t* buffer, std::uint64_t size, bool owned)
{
    close();
    if (buffer == nullptr || size == 0)
        return streamstatus::kInvalidArgument;
    m_buffer = buffer;
    m_size = size;
    m_owned = owned;
    return streamstatus::kOk;
}

int MemoryInputStream::close()
{
    if (m_owned)
        delete[] m_buffer;
    m_buffer = nullptr;
    m_owned = false;
    m_position = 0;
    m_size = 0;
    return streamstatus::kOk;
}

int MemoryInputStream::available(std::uint64_t& count)
{
    if (m_buffer == nullptr)
        return streamstatus::kNoBuffer;
    count = m_size - m_position;
    return streamstatus::kOk;
}

int MemoryInputStream::read(void* destination, std::uint64_t length, std::uint64_t& count)
{
    const StreamReadCallback copy = [](IInputStream*, void* target, const std::uint8_t* source, std::uint64_t offset,
                                       std::uint64_t size, std::uint64_t& copied) {
        copied = 0;
        if (target == nullptr)
            return streamstatus::kInvalidArgument;
        std::memcpy(static_cast<std::uint8_t*>(target) + offset, source, static_cast<std::size_t>(size));
        copied = size;
        return streamstatus::kOk;
    };
    return readWith(copy, destination, length, count);
}

int MemoryInputStream::readWith(StreamReadCallback callback, void* context, std::uint64_t maximum, std::uint64_t& count)
{
    count = 0;
    if (m_buffer == nullptr)
        return streamstatus::kNoBuffer;
    if (m_position >= m_size || maximum == 0 || callback == nullptr)
        return streamstatus::kOk;
    const std::uint64_t rest = m_size - m_position;
    const std::uint64_t offered = maximum < rest ? maximum : rest;
    std::uint64_t taken = 0;
    if (callback(this, context, m_buffer + m_position, 0, offered, taken) == streamstatus::kOk)
    {
        // A callback cannot take more than it was given.
        count = taken < offered ? taken : offered;
        m_position += count;
    }
    return streamstatus::kOk;
}

int MemoryInputStream::seek(std::int64_t offset, int origin)
{
    if (m_buffer == nullptr)
        return streamstatus::kNoBuffer;
    std::int64_t base = 0;
    if (origin == 1)
        base = static_cast<std::int64_t>(m_position);
    else if (origin == 2)
        base = static_cast<std::int64_t>(m_size);
    else if (origin != 0)
        return streamstatus::kInvalidArgument;
    // Offsets that would overflow are no position of this buffer either.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0 ||
        static_cast<std::uint64_t>(base + offset) > m_size)
        return streamstatus::kInvalidArgument;
    m_position = static_cast<std::uint64_t>(base + offset);
    return streamstatus::kOk;
}

int MemoryInputStream::tell(std::uint64_t& position)
{
    if (m_buffer == nullptr)
        return streamstatus::kNoBuffer;
    position = m_position;
    return streamstatus::kOk;
}

}  // namespace updater
