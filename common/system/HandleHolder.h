#pragma once

namespace utils
{

// Owns a file descriptor; -1 holds nothing. Closing clears the holder.
class HandleHolder
{
public:
    HandleHolder() = default;
    explicit HandleHolder(int handle) : m_handle(handle) {}
    ~HandleHolder() { close(); }

    HandleHolder(const HandleHolder&) = delete;
    HandleHolder& operator=(const HandleHolder&) = delete;
    HandleHolder(HandleHolder&& other) noexcept : m_handle(other.release()) {}
    HandleHolder& operator=(HandleHolder&& other) noexcept;

    int get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle >= 0; }
    int release() noexcept;
    void reset(int handle = -1) noexcept;
    void close() noexcept { reset(); }

private:
    int m_handle = -1;
};

}  // namespace utils
