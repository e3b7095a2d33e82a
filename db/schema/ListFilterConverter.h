#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/json/JsonValue.h"

namespace dbc
{

// Rewrites the list filters kept in a user's setting or preset of a grid ("localFilters.common") to
// the forms the web console uses now: text filters on user names become user selections by UUID,
// and groups of buttons that were all active become inactive.
class ListFilterConverter
{
public:
    // The UUID text of the console user with that name, or nothing when there is none.
    using UserLookup = std::function<std::optional<std::string>(const std::string& userName)>;

    explicit ListFilterConverter(UserLookup lookup) : m_lookup(std::move(lookup)) {}

    // The whole document as JSON text when a filter changed; nothing when it stays as it is.
    std::optional<std::string> convert(const std::string& section, const utils::JsonValuePtr& document) const;

private:
    bool convertTextFilters(const std::string& section, const std::vector<utils::JsonValuePtr>& filters) const;
    static bool convertButtonFilters(const std::vector<utils::JsonValuePtr>& filters);

    UserLookup m_lookup;
};

}  // namespace dbc
