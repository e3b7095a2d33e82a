#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace serialization_pp
{

// The parameters a CSV post-processor was created with. A missing or malformed parameter reads as the
// empty value, never as an error: a post-processor without its parameters simply does nothing.
class IParamsSource
{
public:
    virtual ~IParamsSource() = default;
    virtual std::string getString(const std::string& key) const = 0;
    virtual std::vector<std::string> getStringList(const std::string& key) const = 0;
    virtual std::unordered_map<std::string, std::string> getStringMap(const std::string& key) const = 0;
};

}  // namespace serialization_pp
