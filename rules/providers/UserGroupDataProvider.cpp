/*
 * Answers conditions about the group in a membership change. capture keeps the group's SID and
 * name in lower case together with its SID kind, and the getters serve those copies only while
 * bound. For stored events createSqlTranslator hands the work to a translator.
 */
#include "rules/providers/UserGroupDataProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/UserGroupDataProviderSQLTranslator.h"
#include "rules/visitors/SidNameUse.h"

namespace rules
{

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
UserGroupDataProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // Null is refused here because the next statement dereferences the context.
    if (context == nullptr)
        throw UnsupportedRuleSyntax("UserGroupDataProviderSQLTranslator needs a translation context");
    return std::make_unique<UserGroupDataProviderSQLTranslator>(*context);
}

bool UserGroupDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    // Both valid indexes are checked up front, so the choice below can treat everything that is
    // not Sid as GroupName.
    if (!bound() || (propertyIndex != Sid && propertyIndex != GroupName))
        return false;
    view->value = propertyIndex == Sid ? m_sid : m_groupName;
    return true;
}

bool UserGroupDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!bound() || propertyIndex != SidNameUse)
        return false;
    view->value = m_sidNameUse;
    return true;
}

bool UserGroupDataProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                            PropertyTypeValue<PT_Integer>& value)
{
    return propertyIndex == SidNameUse && parseSidNameUse(text, value.value);
}

// Every field is overwritten, so nothing of an earlier change can remain even without a
// clearCaptured in between.
void UserGroupDataProvider::capture(const events::UserInGroupManagementActivityEvent& change)
{
    m_sid = change.groupSID;
    utils::toLowerInPlace(m_sid);
    m_groupName = change.groupName;
    utils::toLowerInPlace(m_groupName);
    m_sidNameUse = static_cast<std::int32_t>(change.groupSIDNameUse);
}

void UserGroupDataProvider::clearCaptured()
{
    m_sid.clear();
    m_groupName.clear();
    m_sidNameUse = 0;
}

std::unique_ptr<IPropertiesProvider> createUserGroupDataProvider()
{
    return std::make_unique<UserGroupDataProvider>();
}

}  // namespace rules
