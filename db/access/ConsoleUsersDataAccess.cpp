// The web console users' own settings and presets, the external search pages every user shares, and the
// errors agents report, which the console lists for the computers its user may see.
#include "db/access/ConsoleUsersDataAccess.h"

#include <algorithm>
#include <array>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <cwctype>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/errors/DomainError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "common/utils/UuidText.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/ConsoleUserRecords.h"
#include "db/access/DataAccessTime.h"
#include "db/access/ModuleMetadata.h"
#include "db/access/TargetDetails.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace console_user_rows
{

using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

// The statements keep a nil user as sixteen zero bytes, so it is bound as NULL.
void bindUser(dbc::PreparedStatement& statement, std::uint32_t index, const UserUuid& user)
{
    if (user.uuid().is_nil())
        statement.setNullBinary(index);
    else
        statement.setBytes(index, user.uuid().data, user.uuid().size());
}

// The id of the named section, made on first use; none when it cannot be read back.
std::optional<std::int32_t> sectionId(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                      const std::string& section)
{
    auto insert =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_SETTING_SECTION">()));
    insert->setString(0, section);
    insert->executeUpdate();
    auto select =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_SETTING_SECTION_BY_NAME">()));
    select->setString(0, section);
    auto rows = select->executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    return rows->getInt32(0);
}

// The named statement with the user bound first and the section's id second. A section whose id cannot
// be read back after it was made (a name the column cannot hold) is the server's failure, not the user's.
std::shared_ptr<dbc::PreparedStatement> prepareForUserSection(dbc::Connection& connection,
                                                              const dbc::ISqlStatementsHandler& statements,
                                                              ESqlStatement statement, const UserUuid& user,
                                                              const std::string& section)
{
    const std::optional<std::int32_t> id = sectionId(connection, statements, section);
    if (!id)
        throw utils::DomainError(utils::ErrorCode::Internal, "The settings section could not be stored");
    auto prepared = connection.prepareCachedStatement(statements.getStatement(statement));
    bindUser(*prepared, 0, user);
    prepared->setInt32(1, *id);
    return prepared;
}

// The message cut to the column's 1024 UTF-16 units without splitting a surrogate pair.
std::u16string cutMessage(std::string_view message)
{
    constexpr std::size_t kMaxUnits = 1024;
    std::u16string wide = utils::toWideReplacing(message);
    if (wide.size() > kMaxUnits)
    {
        std::size_t keep = kMaxUnits;
        if (wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF)
            --keep;
        wide.resize(keep);
    }
    return wide;
}

// The ids as the text of an IN list; only integers reach the statement text.
std::string idList(const std::vector<std::int32_t>& ids)
{
    return fmt::format("{}", fmt::join(ids, ","));
}

std::uint32_t clampToUInt32(std::uint64_t value)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace console_user_rows

namespace da
{

std::optional<std::string> ConsoleUsersDataAccess::getUserSettings(const console_user_rows::UserUuid& user,
                                                                   const std::string& section)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = console_user_rows::prepareForUserSection(
            *connection, statements(), dbc::sqlStatement<"GET_USER_SETTINGS">(), user, section);
        auto rows = prepared->executeQuery();
        if (rows && rows->next())
            return rows->getString(0);
        return std::nullopt;
    });
}

void ConsoleUsersDataAccess::setUserSettings(const console_user_rows::UserUuid& user, const std::string& section,
                                             const std::string& value)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = console_user_rows::prepareForUserSection(
            *connection, statements(), dbc::sqlStatement<"SET_USER_SETTINGS">(), user, section);
        prepared->setString(2, value);
        prepared->setString(3, value);
        prepared->executeUpdate();
        return true;
    });
}

std::vector<da::SearchPageInfo> ConsoleUsersDataAccess::getExternalSearchPages(da::ExternalSearchType type)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::SearchPageInfo> pages;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_SEARCH_PAGES">()));
        prepared->setInt32(0, static_cast<std::int32_t>(type));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            pages.push_back({rows->getInt32(0), rows->getInt32(1), rows->getString(2), rows->getString(3)});
        return pages;
    });
}

void ConsoleUsersDataAccess::setExternalSearchPage(da::ExternalSearchType type, std::int8_t order,
                                                   const std::string& label, const std::string& link)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"SET_SEARCH_PAGE">()));
        prepared->setInt32(0, static_cast<std::int32_t>(type));
        prepared->setInt32(1, order);
        prepared->setString(2, label);
        prepared->setString(3, link);
        prepared->executeUpdate();
        return true;
    });
}

bool ConsoleUsersDataAccess::deleteExternalSearchPage(std::int32_t searchPageId)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"DELETE_SEARCH_PAGE">()));
        prepared->setInt32(0, searchPageId);
        return prepared->executeUpdate() > 0;
    });
}

std::vector<da::Preset> ConsoleUsersDataAccess::selectPresets(const console_user_rows::UserUuid& user,
                                                              const std::string& section)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = console_user_rows::prepareForUserSection(*connection, statements(),
                                                                 dbc::sqlStatement<"SELECT_PRESETS">(), user, section);
        std::vector<da::Preset> presets;
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            presets.push_back({rows->getString(0), rows->getString(1)});
        return presets;
    });
}

void ConsoleUsersDataAccess::updatePreset(const console_user_rows::UserUuid& user, const std::string& section,
                                          const da::Preset& preset)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = console_user_rows::prepareForUserSection(*connection, statements(),
                                                                 dbc::sqlStatement<"UPDATE_PRESET">(), user, section);
        prepared->setString(2, preset.name);
        prepared->setString(3, preset.data);
        prepared->setString(4, preset.data);
        prepared->executeUpdate();
        return true;
    });
}

bool ConsoleUsersDataAccess::deletePreset(const console_user_rows::UserUuid& user, const std::string& section,
                                          const da::Preset& preset)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = console_user_rows::prepareForUserSection(*connection, statements(),
                                                                 dbc::sqlStatement<"DELETE_PRESET">(), user, section);
        prepared->setString(2, preset.name);
        return prepared->executeUpdate() > 0;
    });
}

void ConsoleUsersDataAccess::reportError(std::int32_t computerId, std::string_view message)
{
    const std::u16string text = console_user_rows::cutMessage(message);
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_ERROR">()));
        prepared->setInt32(0, computerId);
        prepared->setWString(1, text);
        prepared->executeUpdate();
        return true;
    });
}

da::ErrorPage ConsoleUsersDataAccess::getErrors(const std::vector<std::int32_t>& computerIds, std::uint64_t offset,
                                                std::uint64_t count)
{
    // No computer to show: an IN list would be empty, and there is nothing to read.
    if (computerIds.empty())
        return {};
    const dbc::SqlFragment ids(console_user_rows::idList(computerIds));
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_ERRORS_FOR_CLIENTS">(), ids));
        prepared->setUInt32(0, console_user_rows::clampToUInt32(offset));
        prepared->setUInt32(1, console_user_rows::clampToUInt32(count));
        auto rows = prepared->executeQuery();
        da::ErrorPage page;
        while (rows && rows->next())
            page.errors.push_back({rows->getDateTime(0), rows->getInt32(1), rows->getString(2), rows->getString(3)});
        rows.reset();

        auto counted = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_ERRORS_FOR_CLIENTS_COUNT">(), ids));
        if (counted && counted->next())
            page.total = static_cast<std::uint64_t>(counted->getInt64(0));
        return page;
    });
}

}  // namespace da

// All users' settings and presets at once, and the console users by name: what the database update
// needs to rewrite stored filters that named users by their names.
// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace users_settings_rows
{

using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

UserUuid userAt(dbc::ResultSet& rows, std::uint32_t column)
{
    boost::uuids::uuid uuid{};
    if (!rows.isNull(column))
        rows.getBytes(column, uuid.data, uuid.size());
    return UserUuid(uuid);
}

}  // namespace users_settings_rows

namespace da
{

std::vector<da::UserSetting> ConsoleUsersDataAccess::getUsersSettings()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::UserSetting> settings;
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_USERS_SETTINGS">()))
                ->executeQuery();
        while (rows && rows->next())
            settings.push_back({users_settings_rows::userAt(*rows, 0), rows->getString(1), rows->getString(2)});
        return settings;
    });
}

std::vector<da::UserPreset> ConsoleUsersDataAccess::getUsersPresets()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::UserPreset> presets;
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_USERS_PRESETS">()))
                ->executeQuery();
        while (rows && rows->next())
            presets.push_back(
                {users_settings_rows::userAt(*rows, 0), rows->getString(1), rows->getString(2), rows->getString(3)});
        return presets;
    });
}

bool ConsoleUsersDataAccess::checkIfTalisoUsernameExists(const users_settings_rows::UserUuid& user)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TALISO_USERNAME">()));
        if (user.uuid().is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, user.uuid().data, user.uuid().size());
        auto rows = prepared->executeQuery();
        return rows && rows->next();
    });
}

std::optional<users_settings_rows::UserUuid> ConsoleUsersDataAccess::getTalisoUserUuid(const std::string& name)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<users_settings_rows::UserUuid> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TALISO_USER_UUID">()));
        prepared->setString(0, name);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return users_settings_rows::userAt(*rows, 0);
    });
}

}  // namespace da

// The console requests that took longer than the slow-request threshold, kept for later diagnosis.
namespace da
{

std::uint64_t
ConsoleUsersDataAccess::insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                          std::string_view request, std::string_view requestBody,
                                          std::string_view replyText, int status, utils::Ticks elapsed)
{
    // The texts come from a peer and its reply; a broken UTF-8 sequence must not cost the whole row.
    const std::u16string requestText = utils::toWideReplacing(request);
    const std::u16string bodyText = utils::toWideReplacing(requestBody);
    const std::u16string reply = utils::toWideReplacing(replyText);
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_SLOW_REQUEST">()));
        if (user.uuid().is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, user.uuid().data, user.uuid().size());
        prepared->setWString(1, requestText);
        prepared->setWString(2, bodyText);
        prepared->setWString(3, reply);
        prepared->setInt32(4, status);
        prepared->setInt64(5, elapsed.count() / utils::kTicksPerMillisecond);
        return prepared->executeUpdate();
    });
}

}  // namespace da

namespace da
{

namespace
{

constexpr boost::uuids::uuid kModuleInformationBuiltInUser = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x02, 0, 0, 0, 0, 0, 0x02}};

}  // namespace

std::vector<da::WebConsoleUserEx> ConsoleUsersDataAccess::getWebConsoleUsers()
{
    // Read once per process: later changes of the section are not followed.
    static std::once_flag listed;
    static std::vector<boost::uuids::uuid> systemUsers;
    std::call_once(listed, [this] {
        boost::uuids::uuid allOnes;
        std::fill(allOnes.begin(), allOnes.end(), 0xFF);
        systemUsers.push_back(boost::uuids::uuid{});
        systemUsers.push_back(allOnes);
        if (configuration())
            for (const auto& [key, value] : configuration()->getSectionEntries("ClientAccessRights"))
                if (auto uuid = utils::tryParseUuid(key, true))
                    systemUsers.push_back(*uuid);
    });

    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::WebConsoleUserEx> users;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"SELECT_WEB_CONSOLE_USERS">()));
        while (rows && rows->next())
        {
            da::WebConsoleUserEx user;
            if (!rows->isNull(0))
                rows->getBytes(0, user.uuid.data, user.uuid.size());
            user.name = rows->getString(1);
            if (user.uuid == kModuleInformationBuiltInUser)
                user.userSystemClass = 1;
            else if (std::equal(user.uuid.begin(), user.uuid.begin() + 15, kModuleInformationBuiltInUser.begin()) ||
                     std::find(systemUsers.begin(), systemUsers.end(), user.uuid) != systemUsers.end())
                user.userSystemClass = 2;
            users.push_back(std::move(user));
        }
        return users;
    });
}

}  // namespace da
