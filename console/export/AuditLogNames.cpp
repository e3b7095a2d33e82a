#include "console/export/AuditLogNames.h"

#include <array>

namespace audit_log
{

namespace
{

// The category numbers are those under which the server-settings handler applies the sections of the server
// settings; the texts, spelling included, are the ones the console already shows.
constexpr std::array<std::string_view, 13> kSettingsCategoryNames = {"(Unknown)",
                                                                     "(Web certificate)",
                                                                     "(Server certificate)",
                                                                     "(Certificate Authorities)",
                                                                     "(Sever Performance)",
                                                                     "(Database)",
                                                                     "(Proxy)",
                                                                     "(Misc)",
                                                                     "(Cleared CA Store)",
                                                                     "(Logging)",
                                                                     "(Instance)",
                                                                     "(Remlink)",
                                                                     "(DataCollection)"};

constexpr std::array<std::string_view, 5> kIncidentObjectTypeNames = {"Executable", "Detection", "Script", "Computer",
                                                                      "Process"};

}  // namespace

std::string_view settingsCategoryName(std::int32_t category) noexcept
{
    // An audit entry's object id is whatever the row holds: a number outside the table names no section.
    if (category < 0 || static_cast<std::size_t>(category) >= kSettingsCategoryNames.size())
        return kSettingsCategoryNames[0];
    return kSettingsCategoryNames[static_cast<std::size_t>(category)];
}

std::string_view incidentObjectTypeName(std::uint32_t objectType) noexcept
{
    if (objectType >= kIncidentObjectTypeNames.size())
        return {};
    return kIncidentObjectTypeNames[objectType];
}

}  // namespace audit_log
