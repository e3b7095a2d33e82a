/*
 * Takes the place of the data area for console users, their settings and presets, search pages,
 * errors and slow requests, so its callers can be tested without a database. Every method forwards
 * its name to the one script and leaves out the user, the key and the values it was given.
 * Settings and presets are therefore not stored per user, and reading one back after setting it
 * gives the scripted answer.
 */
#pragma once

#include "db/access/IConsoleUsersData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeConsoleUsersData : public da::IConsoleUsersData
{
public:
    std::vector<da::WebConsoleUserEx> getWebConsoleUsers() override
    {
        return script.call<std::vector<da::WebConsoleUserEx>>("getWebConsoleUsers");
    }
    std::optional<std::string> getUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&,
                                               const std::string&) override
    {
        // Two users, or two keys of one user, are not told apart here; an empty optional comes
        // back when nothing is scripted.
        return script.call<std::optional<std::string>>("getUserSettings");
    }
    void setUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, const std::string&,
                         const std::string&) override
    {
        return script.call<void>("setUserSettings");
    }
    std::vector<da::SearchPageInfo> getExternalSearchPages(da::ExternalSearchType) override
    {
        return script.call<std::vector<da::SearchPageInfo>>("getExternalSearchPages");
    }
    void setExternalSearchPage(da::ExternalSearchType, std::int8_t, const std::string&, const std::string&) override
    {
        return script.call<void>("setExternalSearchPage");
    }
    bool deleteExternalSearchPage(std::int32_t) override { return script.call<bool>("deleteExternalSearchPage"); }
    std::vector<da::Preset> selectPresets(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&,
                                          const std::string&) override
    {
        return script.call<std::vector<da::Preset>>("selectPresets");
    }
    void updatePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, const std::string&,
                      const da::Preset&) override
    {
        return script.call<void>("updatePreset");
    }
    bool deletePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, const std::string&,
                      const da::Preset&) override
    {
        // False is the answer without a script, even for a preset that was passed to updatePreset
        // just before, so a test of a successful deletion scripts true.
        return script.call<bool>("deletePreset");
    }
    void reportError(std::int32_t, std::string_view) override { return script.call<void>("reportError"); }
    da::ErrorPage getErrors(const std::vector<std::int32_t>&, std::uint64_t, std::uint64_t) override
    {
        // The filter list and the two numbers are not applied to the page, so a test scripts the
        // page already filtered and cut to the size it expects.
        return script.call<da::ErrorPage>("getErrors");
    }
    std::vector<da::UserSetting> getUsersSettings() override
    {
        return script.call<std::vector<da::UserSetting>>("getUsersSettings");
    }
    std::vector<da::UserPreset> getUsersPresets() override
    {
        return script.call<std::vector<da::UserPreset>>("getUsersPresets");
    }
    bool checkIfTalisoUsernameExists(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&) override
    {
        // Independent of the lookup by name below: a scripted uuid there does not make this true,
        // so a test that needs a consistent user sets both.
        return script.call<bool>("checkIfTalisoUsernameExists");
    }
    std::optional<utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>> getTalisoUserUuid(const std::string&) override
    {
        return script.call<std::optional<utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>>>("getTalisoUserUuid");
    }
    std::uint64_t insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, std::string_view,
                                    std::string_view, std::string_view, int, utils::Ticks) override
    {
        // Gives 0 unless a value is scripted, and repeated inserts do not count up by themselves.
        return script.call<std::uint64_t>("insertSlowRequest");
    }

    // Belongs to this one object, so two fakes in the same test are scripted separately.
    FakeDataScript script;
};

}  // namespace vqtest
