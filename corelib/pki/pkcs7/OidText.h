#pragma once

#include <cstdint>

namespace corelib
{

// An object identifier's dotted text in a buffer of its own; identifiers are compared as such texts.
class OidText
{
public:
    OidText() noexcept = default;
    OidText(const OidText&) = delete;
    OidText& operator=(const OidText&) = delete;
    ~OidText() { Clear(); }

    void Clear() noexcept;
    // False for a null text or when memory runs out.
    bool Assign(const char* text) noexcept;
    bool CopyFrom(const OidText& other) noexcept;
    bool Reserve(std::uint64_t size) noexcept;
    // True only when both texts are present and equal byte for byte.
    bool Equals(const char* text) const noexcept;

    const char* GetText() const noexcept { return m_text; }
    std::uint64_t GetCapacity() const noexcept { return m_capacity; }

private:
    char* m_text = nullptr;
    std::uint64_t m_capacity = 0;
};

}  // namespace corelib
