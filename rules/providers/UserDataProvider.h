#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The components "TargetUser" (the account a user activity was done to) and "DoneByUser" (the
// account that did it): one class, two instances told apart by the user selector. Texts are
// lower-cased when captured; a context that examines a process of a chain is refused. Stored user
// activity events answer through UserDataProviderSQLTranslator.
class UserDataProvider : public PropertiesProviderCRT<UserDataProvider>
{
public:
    enum Property : unsigned
    {
        Sid = 0,
        UserName = 1,
        SidNameUse = 2,
    };

    // The user selector.
    static constexpr std::int32_t kTargetUser = 0;
    static constexpr std::int32_t kDoneByUser = 1;

    static constexpr std::u16string_view kComponentName = u"TargetUser";
    static constexpr std::u16string_view kDoneByComponentName = u"DoneByUser";
    static constexpr std::array<PropertyDescriptor, 3> kProperties{{
        {Sid, u"Sid", PT_String},
        {UserName, u"UserName", PT_String},
        {SidNameUse, u"SidNameUse", PT_Integer},
    }};

    explicit UserDataProvider(std::int32_t userSelector);
    UserDataProvider(const UserDataProvider&) = default;
    ~UserDataProvider() override = default;

    std::u16string_view componentName() const override;
    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    // SidNameUse: the account kinds by name (User, Group, ...; the empty text is 0).
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

    std::int32_t userSelector() const noexcept { return m_userSelector; }

private:
    class Capture;

    std::int32_t m_userSelector = kTargetUser;
    bool m_bound = false;
    std::u16string m_sid;
    std::optional<std::u16string> m_userName;  // absent when the event has no name
    std::int32_t m_sidNameUse = 0;
};

std::unique_ptr<IPropertiesProvider> createTargetUserDataProvider();
std::unique_ptr<IPropertiesProvider> createDoneByUserDataProvider();

}  // namespace rules
