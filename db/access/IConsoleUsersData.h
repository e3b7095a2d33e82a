#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "db/access/ConsoleUserRecords.h"
#include "db/access/ModuleInformationRecords.h"
#include "db/access/UserSettingRecords.h"

namespace da
{

// The console users: their settings, presets and external search pages, their slow requests, and the errors agents
// reported. The calling rules are those of IDataAccess.
class IConsoleUsersData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConsoleUsersData() = default;

    // Every web-console user, in the catalogue statement's order (by name); replaces the list.
    virtual bool getWebConsoleUsers(std::vector<WebConsoleUserEx>* users) = 0;

    // Console users' settings, presets and external search pages, and the errors agents reported.
    // A nil user is stored as no user. The settings and preset operations create their section on first
    // use and give false when it cannot be found afterwards.
    // The user's text of the section; true and the text untouched when there is none.
    virtual bool getUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                 const std::string& section, std::string* value) = 0;
    // Stores or replaces the user's text of the section.
    virtual bool setUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                 const std::string& section, const std::string& value) = 0;
    // Appends the pages of the type in display order.
    virtual bool getExternalSearchPages(ExternalSearchType type, std::vector<SearchPageInfo>* pages) = 0;
    // Stores the page; a page of the same type and label is replaced.
    virtual bool setExternalSearchPage(ExternalSearchType type, std::int8_t order, const std::string& label,
                                       const std::string& link) = 0;
    // False when no page has the id.
    virtual bool deleteExternalSearchPage(std::int32_t searchPageId) = 0;
    // Appends the user's presets of the section in name order.
    virtual bool selectPresets(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                               const std::string& section, std::vector<Preset>* presets) = 0;
    // Stores the preset, or replaces the data of the user's preset of that name in the section.
    virtual bool updatePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                              const std::string& section, const Preset& preset) = 0;
    // Deletes the user's preset of that name in the section; false when there is none.
    virtual bool deletePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                              const std::string& section, const Preset& preset) = 0;
    // Records an error the computer's agent reported, cut to 1024 UTF-16 units.
    virtual bool reportError(std::int32_t computerId, std::string_view message) = 0;
    // One page of the errors of the computers, newest first, and how many they have in all. No computer:
    // true, nothing appended and a total of 0, without a statement.
    virtual bool getErrors(const std::vector<std::int32_t>& computerIds, std::uint64_t offset, std::uint64_t count,
                           std::vector<ErrorInfo>* errors, std::uint64_t* total) = 0;

    // Every user's settings and presets with their section names, for the database update to convert;
    // appends. A user stored as no user comes back as the nil UUID.
    virtual bool getUsersSettings(std::vector<UserSetting>* settings) = 0;
    virtual bool getUsersPresets(std::vector<UserPreset>* presets) = 0;
    // Whether a name is stored for the console user (a nil user is looked up as no user).
    virtual bool checkIfTalisoUsernameExists(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user) = 0;
    // The console user stored under that name; false, and the output untouched, when there is none.
    virtual bool getTalisoUserUuid(const std::string& name,
                                   utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>* user) = 0;

    // Keeps a console request that took longer than the slow-request threshold, its user (none when nil),
    // the texts of the request and its reply, the reply status and the time in milliseconds. False when
    // no row was stored.
    virtual bool insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                   std::string_view request, std::string_view requestBody, std::string_view replyText,
                                   int status, utils::Ticks elapsed) = 0;
};

}  // namespace da
