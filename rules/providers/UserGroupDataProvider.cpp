#include "rules/providers/UserGroupDataProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/sql/UserGroupDataProviderSQLTranslator.h"
#include "rules/visitors/SidNameUse.h"

namespace rules
{

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
UserGroupDataProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    if (context == nullptr)
        throw UnsupportedRuleSyntax("UserGroupDataProviderSQLTranslator needs a translation context");
    return std::make_unique<UserGroupDataProviderSQLTranslator>(*context);
}

bool UserGroupDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound || (propertyIndex != Sid && propertyIndex != GroupName))
        return false;
    view->value = propertyIndex == Sid ? m_sid : m_groupName;
    return true;
}

bool UserGroupDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound || propertyIndex != SidNameUse)
        return false;
    view->value = m_sidNameUse;
    return true;
}

bool UserGroupDataProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                            PropertyTypeValue<PT_Integer>& value)
{
    std::int32_t number = 0;
    if (propertyIndex != SidNameUse || !parseSidNameUse(text, number))
        return false;
    value.value = number;
    return true;
}

bool UserGroupDataProvider::bind(IConditionEvaluationCtx& context)
{
    if (context.hasProcessLevel())
        return false;
    if (m_bound)
        return true;
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;

    class Capture final : public events::ConstVisitor
    {
    public:
        explicit Capture(UserGroupDataProvider& owner) : m_owner(owner) {}
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitUserInGroupManagementActivityEvent(const events::UserInGroupManagementActivityEvent* change) override
        {
            m_owner.m_sid = change->groupSID;
            utils::toLowerInPlace(m_owner.m_sid);
            m_owner.m_groupName = change->groupName;
            utils::toLowerInPlace(m_owner.m_groupName);
            m_owner.m_sidNameUse = static_cast<std::int32_t>(change->groupSIDNameUse);
            return true;
        }

    private:
        UserGroupDataProvider& m_owner;
    } capture(*this);
    m_bound = event->accept(capture);
    return m_bound;
}

void UserGroupDataProvider::reset()
{
    m_bound = false;
    m_sid.clear();
    m_groupName.clear();
    m_sidNameUse = 0;
}

std::unique_ptr<IPropertiesProvider> createUserGroupDataProvider()
{
    return std::make_unique<UserGroupDataProvider>();
}

}  // namespace rules
