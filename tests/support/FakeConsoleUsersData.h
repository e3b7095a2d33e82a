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
    bool getWebConsoleUsers(std::vector<da::WebConsoleUserEx>*) override
    {
        return script.call<bool>("getWebConsoleUsers");
    }
    bool getUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, const std::string&,
                         std::string*) override
    {
        return script.call<bool>("getUserSettings");
    }
    bool setUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, const std::string&,
                         const std::string&) override
    {
        return script.call<bool>("setUserSettings");
    }
    bool getExternalSearchPages(da::ExternalSearchType, std::vector<da::SearchPageInfo>*) override
    {
        return script.call<bool>("getExternalSearchPages");
    }
    bool setExternalSearchPage(da::ExternalSearchType, std::int8_t, const std::string&, const std::string&) override
    {
        return script.call<bool>("setExternalSearchPage");
    }
    bool deleteExternalSearchPage(std::int32_t) override { return script.call<bool>("deleteExternalSearchPage"); }
    bool selectPresets(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, const std::string&,
                       std::vector<da::Preset>*) override
    {
        return script.call<bool>("selectPresets");
    }
    bool updatePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, const std::string&,
                      const da::Preset&) override
    {
        return script.call<bool>("updatePreset");
    }
    bool deletePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, const std::string&,
                      const da::Preset&) override
    {
        return script.call<bool>("deletePreset");
    }
    bool reportError(std::int32_t, std::string_view) override { return script.call<bool>("reportError"); }
    bool getErrors(const std::vector<std::int32_t>&, std::uint64_t, std::uint64_t, std::vector<da::ErrorInfo>*,
                   std::uint64_t*) override
    {
        return script.call<bool>("getErrors");
    }
    bool getUsersSettings(std::vector<da::UserSetting>*) override { return script.call<bool>("getUsersSettings"); }
    bool getUsersPresets(std::vector<da::UserPreset>*) override { return script.call<bool>("getUsersPresets"); }
    bool checkIfTalisoUsernameExists(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&) override
    {
        return script.call<bool>("checkIfTalisoUsernameExists");
    }
    bool getTalisoUserUuid(const std::string&, utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>*) override
    {
        return script.call<bool>("getTalisoUserUuid");
    }
    bool insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&, std::string_view,
                           std::string_view, std::string_view, int, utils::Ticks) override
    {
        return script.call<bool>("insertSlowRequest");
    }

    FakeDataScript script;
};

}  // namespace vqtest
