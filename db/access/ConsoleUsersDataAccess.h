#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IConsoleUsersData.h"

namespace da
{

// IConsoleUsersData on the calling thread's connection of the shared core.
class ConsoleUsersDataAccess : public virtual DataAccessArea, public virtual IConsoleUsersData
{
public:
    using time_point = utils::TimePoint;

    explicit ConsoleUsersDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<da::WebConsoleUserEx> getWebConsoleUsers() override;
    // Console users' settings, presets and external search pages, and the errors agents reported.
    std::optional<std::string> getUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                               const std::string& section) override;
    void setUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user, const std::string& section,
                         const std::string& value) override;
    std::vector<da::SearchPageInfo> getExternalSearchPages(da::ExternalSearchType type) override;
    void setExternalSearchPage(da::ExternalSearchType type, std::int8_t order, const std::string& label,
                               const std::string& link) override;
    bool deleteExternalSearchPage(std::int32_t searchPageId) override;
    std::vector<da::Preset> selectPresets(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                          const std::string& section) override;
    void updatePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user, const std::string& section,
                      const da::Preset& preset) override;
    bool deletePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user, const std::string& section,
                      const da::Preset& preset) override;
    void reportError(std::int32_t computerId, std::string_view message) override;
    da::ErrorPage getErrors(const std::vector<std::int32_t>& computerIds, std::uint64_t offset,
                            std::uint64_t count) override;
    std::vector<da::UserSetting> getUsersSettings() override;
    std::vector<da::UserPreset> getUsersPresets() override;
    bool checkIfTalisoUsernameExists(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user) override;
    std::optional<utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>>
    getTalisoUserUuid(const std::string& name) override;
    std::uint64_t insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                    std::string_view request, std::string_view requestBody, std::string_view replyText,
                                    int status, utils::Ticks elapsed) override;
};

}  // namespace da
