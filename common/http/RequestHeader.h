#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/http/HttpMethod.h"

namespace http
{

// Header fields ordered by the bytes of their names (upper case before lower case); the text lists them
// in that order, not in the order they were added.
using HeaderFields = std::multimap<std::string, std::string>;

// The request line and header fields of a request that our clients write by hand.
class RequestHeader
{
public:
    Method method = Method::Get;
    std::string target;
    unsigned versionMajor = 1;
    unsigned versionMinor = 0;
    HeaderFields fields;

    // Request line, one line per field, an empty line; every line ends in CR LF.
    std::string toString() const;
};

// Gives the first field named exactly `name` the value, or adds the field.
void setHeader(HeaderFields& fields, std::string_view name, std::string_view value);
// One "Cookie" field with the cookies joined by "; "; nothing for an empty list.
void addCookieHeader(HeaderFields& fields, const std::vector<std::string>& cookies);

}  // namespace http
