#pragma once

#include <cstdint>
#include <optional>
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
// reported. The calling rules are those of DataAreas.
class IConsoleUsersData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConsoleUsersData() = default;

    // Every web-console user, in the catalogue statement's order (by name).
    virtual std::vector<WebConsoleUserEx> getWebConsoleUsers() = 0;

    // Console users' settings, presets and external search pages, and the errors agents reported.
    // A nil user is stored as no user. The settings and preset operations create their section on first
    // use and throw utils::DomainError (Internal) when it cannot be found afterwards.
    // The user's text of the section; empty when there is none.
    virtual std::optional<std::string> getUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                                       const std::string& section) = 0;
    // Stores or replaces the user's text of the section.
    virtual void setUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                 const std::string& section, const std::string& value) = 0;
    // The pages of the type in display order.
    virtual std::vector<SearchPageInfo> getExternalSearchPages(ExternalSearchType type) = 0;
    // Stores the page; a page of the same type and label is replaced.
    virtual void setExternalSearchPage(ExternalSearchType type, std::int8_t order, const std::string& label,
                                       const std::string& link) = 0;
    // Whether a page had the id (and is deleted now).
    virtual bool deleteExternalSearchPage(std::int32_t searchPageId) = 0;
    // The user's presets of the section in name order.
    virtual std::vector<Preset> selectPresets(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                              const std::string& section) = 0;
    // Stores the preset, or replaces the data of the user's preset of that name in the section.
    virtual void updatePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                              const std::string& section, const Preset& preset) = 0;
    // Whether the user had a preset of that name in the section (and it is deleted now).
    virtual bool deletePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                              const std::string& section, const Preset& preset) = 0;
    // Records an error the computer's agent reported, cut to 1024 UTF-16 units.
    virtual void reportError(std::int32_t computerId, std::string_view message) = 0;
    // One page of the errors of the computers, newest first, and how many they have in all. No computer:
    // an empty page and a total of 0, without a statement.
    virtual ErrorPage getErrors(const std::vector<std::int32_t>& computerIds, std::uint64_t offset,
                                std::uint64_t count) = 0;

    // Every user's settings and presets with their section names, for the database update to convert.
    // A user stored as no user comes back as the nil UUID.
    virtual std::vector<UserSetting> getUsersSettings() = 0;
    virtual std::vector<UserPreset> getUsersPresets() = 0;
    // Whether a name is stored for the console user (a nil user is looked up as no user).
    virtual bool checkIfTalisoUsernameExists(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user) = 0;
    // The console user stored under that name; empty when there is none.
    virtual std::optional<utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>>
    getTalisoUserUuid(const std::string& name) = 0;

    // Keeps a console request that took longer than the slow-request threshold, its user (none when nil),
    // the texts of the request and its reply, the reply status and the time in milliseconds. Returns the
    // rows stored.
    virtual std::uint64_t insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                            std::string_view request, std::string_view requestBody,
                                            std::string_view replyText, int status, utils::Ticks elapsed) = 0;
};

}  // namespace da
