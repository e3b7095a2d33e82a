#include "common/http/HttpMethod.h"

#include <http_parser.h>

namespace http
{

namespace
{

// The methods that every build of the parser names; builds differ past it (Debian's knows a 34th), and
// a request must not carry a method name one build has and another has not.
constexpr std::int32_t kNamedMethods = 33;

}  // namespace

const char* methodName(Method method) noexcept
{
    const auto number = static_cast<std::int32_t>(method);
    if (number < 0 || number >= kNamedMethods)
        return "<unknown>";
    return http_method_str(static_cast<http_method>(number));
}

}  // namespace http
