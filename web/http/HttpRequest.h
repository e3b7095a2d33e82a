#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace web
{

// One parsed request as every route handler receives it. Texts are UTF-8: the path is the decoded
// target, the arguments are the route's named captures in the route's order, the headers keep their
// arrival order and the case in which they were sent.
struct HttpRequest
{
    using NameValue = std::pair<std::string, std::string>;

    std::string method;
    std::string uri;
    std::string path;
    std::vector<NameValue> arguments;
    int versionMajor = 0;
    int versionMinor = 0;
    std::vector<NameValue> headers;

    // The value of a route argument or, failing that, of a header of that name (any case); route
    // arguments win. False, value untouched, when neither has it.
    bool getParameter(std::string& value, std::string_view name) const;
    // The values of every header of that name (any case), in header order.
    std::vector<std::string> getHeaderValues(std::string_view name) const;
    // The first header of that name (any case), or null.
    const std::string* findHeader(std::string_view name) const;

    // A UUID parameter: 32 hexadecimal digits, with all four hyphens or none, optionally in braces.
    // A well-formed nil UUID is stored but gives false.
    bool getUuidArgument(boost::uuids::uuid& value, std::string_view name) const;
    // A decimal parameter with an optional sign and nothing else around it, within the type's range.
    bool getUriArgument(std::int32_t& value, std::string_view name) const;
    bool getUriArgumentInt64(std::int64_t& value, std::string_view name) const;
};

}  // namespace web
