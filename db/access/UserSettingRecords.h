#pragma once

#include <string>

#include "common/utils/TypedUuid.h"

namespace da
{

// One user's settings text of one console section, as the database update reads them all.
struct UserSetting
{
    utils::uuidtags::TypedUuid<utils::uuidtags::UserTag> user;
    std::string section;
    std::string value;
};

// One named preset of a user in a console section.
struct UserPreset
{
    utils::uuidtags::TypedUuid<utils::uuidtags::UserTag> user;
    std::string section;
    std::string name;
    std::string data;
};

}  // namespace da
