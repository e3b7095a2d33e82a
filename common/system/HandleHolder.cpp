#include "common/system/HandleHolder.h"

#include <unistd.h>

namespace utils
{

HandleHolder& HandleHolder::operator=(HandleHolder&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int HandleHolder::release() noexcept
{
    const int handle = m_handle;
    m_handle = -1;
    return handle;
}

void HandleHolder::reset(int handle) noexcept
{
    if (m_handle >= 0 && m_handle != handle)
        ::close(m_handle);
    m_handle = handle;
}

}  // namespace utils
