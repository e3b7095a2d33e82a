#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonValue.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// One announcement of the business-account portal, held only while a check of the notification panel
// answers.
struct Announcement
{
    boost::uuids::uuid publicId{};
    std::int64_t type = 0;
    std::string title;
    std::string body;
    std::vector<std::string> countryCodes;
    std::vector<std::string> languageCodes;
    // Empty: the announcement is meant for the servers of its countries and languages.
    std::vector<boost::uuids::uuid> instanceIds;
    std::vector<std::string> urls;

    // One element of the service's list. utils::JsonParserError for a missing member ("InstanceIds" may
    // be missing) or one of the wrong kind, std::runtime_error for an id that is no UUID.
    static Announcement parse(const utils::JsonValuePtr& element);

    // Whether this server's user should not see it: closed by the user; or meant for other instances;
    // or, meant for no instance in particular, not for the server's country and language (letter case
    // ignored).
    bool isHidden(const std::vector<boost::uuids::uuid>& closed, const boost::uuids::uuid& instance,
                  std::string_view country, std::string_view locale) const;

    // The announcement as the console shows it; the body's "{}" places take the urls in order, and a body
    // that does not take them is written as it came.
    void write(utils::ISerializer& json) const;
};

}  // namespace web
