#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rules/providers/SingleEventProvider.h"

namespace rules
{

// The component "UserGroupData": the group of a membership change. Texts are lower-cased when
// captured; a context that examines a process of a chain is refused. Stored membership changes
// answer through UserGroupDataProviderSQLTranslator.
class UserGroupDataProvider
    : public SingleEventProvider<UserGroupDataProvider, events::UserInGroupManagementActivityEvent>
{
public:
    enum Property : unsigned
    {
        Sid = 0,
        GroupName = 1,
        SidNameUse = 2,
    };

    static constexpr std::u16string_view kComponentName = u"UserGroupData";
    static constexpr std::array<PropertyDescriptor, 3> kProperties{{
        {Sid, u"Sid", PT_String},
        {GroupName, u"GroupName", PT_String},
        {SidNameUse, u"SidNameUse", PT_Integer},
    }};

    UserGroupDataProvider() = default;
    UserGroupDataProvider(const UserGroupDataProvider&) = default;
    ~UserGroupDataProvider() override = default;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    // SidNameUse: the account kinds by name (User, Group, ...; the empty text is 0).
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    // Keeps what the properties read of the event; clearCaptured drops it again on reset.
    void capture(const events::UserInGroupManagementActivityEvent& event);
    void clearCaptured();

private:
    std::u16string m_sid;
    std::u16string m_groupName;
    std::int32_t m_sidNameUse = 0;
};

std::unique_ptr<IPropertiesProvider> createUserGroupDataProvider();

}  // namespace rules
