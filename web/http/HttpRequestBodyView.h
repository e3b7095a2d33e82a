#pragma once

#include <cstddef>
#include <string_view>

namespace web
{

// The request body as the connection received it: a view into the connection's buffer, never a copy.
// The byte after the last body byte is NUL, so a text body can be read as a C string. No body: null, 0.
struct HttpRequestBodyView
{
    const char* data = nullptr;
    std::size_t size = 0;

    bool empty() const noexcept { return data == nullptr || size == 0; }
    std::string_view text() const noexcept { return empty() ? std::string_view() : std::string_view(data, size); }
};

}  // namespace web
