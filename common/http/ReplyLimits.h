#pragma once

#include <cstddef>
#include <string_view>

namespace utils
{
class ConfigurationManager;
}

namespace http
{

// How much of a peer's reply a client keeps: its header block (status line and fields, up to the empty
// line) and its body (decoded, after chunked framing). A reply past either is refused, so a peer cannot
// make us hold more than these, whatever it announces or sends.
struct ReplyLimits
{
    static constexpr std::size_t kDefaultHeadBytes = 65'536;
    static constexpr std::size_t kDefaultBodyBytes = 16 * 1024 * 1024;

    std::size_t headBytes = kDefaultHeadBytes;
    std::size_t bodyBytes = kDefaultBodyBytes;
};

// The two size settings at headPath and bodyPath; a missing, zero or negative value keeps the default.
ReplyLimits readReplyLimits(const utils::ConfigurationManager& configuration, std::string_view headPath,
                            std::string_view bodyPath, ReplyLimits defaults);

}  // namespace http
