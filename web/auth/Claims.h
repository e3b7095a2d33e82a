#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils/TypedUuid.h"

namespace jwt
{

// The claims of a token's payload: each name with the raw JSON text of its value (strings keep their
// quotes and escapes). Only a flat object of simple values is read; anything else gives no claims.
class Claims
{
public:
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Reads the claims of a payload's JSON text; the first of repeated names is kept.
    static Claims fromJson(std::string_view json);

    bool empty() const noexcept { return m_values.empty(); }
    bool contains(const std::string& name) const { return m_values.count(name) != 0; }
    const std::map<std::string, std::string>& values() const noexcept { return m_values; }

    // Converted value of a claim; Error when it is missing or does not convert. Supported: std::string,
    // std::int64_t, utils::uuidtags::TypedUuid<Tag>, std::vector<std::string>.
    template <typename T>
    T get(const std::string& name) const
    {
        const std::string& raw = rawValue(name);
        try
        {
            return convert(raw, static_cast<T*>(nullptr));
        }
        catch (const Error&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            throw Error(e.what());
        }
    }

    template <typename T>
    std::optional<T> getOptional(const std::string& name) const
    {
        try
        {
            return get<T>(name);
        }
        catch (const std::exception&)
        {
            return std::nullopt;
        }
    }

private:
    const std::string& rawValue(const std::string& name) const;

    static std::string convert(const std::string& raw, std::string*);
    static std::int64_t convert(const std::string& raw, std::int64_t*);
    static std::vector<std::string> convert(const std::string& raw, std::vector<std::string>*);
    static boost::uuids::uuid convertUuid(const std::string& raw);
    template <typename Tag>
    static utils::uuidtags::TypedUuid<Tag> convert(const std::string& raw, utils::uuidtags::TypedUuid<Tag>*)
    {
        return utils::uuidtags::TypedUuid<Tag>(convertUuid(raw));
    }

    std::map<std::string, std::string> m_values;
};

}  // namespace jwt
