#pragma once

#include <string>
#include <string_view>

namespace web
{

// Gives raw token texts for a client's credentials and a scope; throws on failure.
class TokenGenerator
{
public:
    virtual ~TokenGenerator() = default;
    virtual std::string token(std::string_view credentials, std::string_view scope) = 0;
};

}  // namespace web
