/*
 * Answers conditions about one of the two accounts in a user activity event: the one acted on or
 * the one that acted. bind sends a Capture visitor through the context; for the four user activity
 * events it copies the chosen account's SID, name and SID kind into the provider, which the
 * getters then read. The selector given at construction decides both the account and the component
 * name, and it survives reset, so an instance never changes sides.
 */
#include "rules/providers/UserDataProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/BindThroughVisitor.h"
#include "rules/sql/UserDataProviderSQLTranslator.h"
#include "rules/visitors/SidNameUse.h"

namespace rules
{

// Being nested, it can write the provider's private fields directly. The four event visits all end
// in the one capture below, which needs only their common base class.
class UserDataProvider::Capture final : public events::ConstVisitor
{
public:
    explicit Capture(UserDataProvider& owner) : m_owner(owner) {}

    // Returning false tells the caller that this event has no user data; the provider's fields are
    // left untouched.
    bool visitDefault(const events::BaseEvent*) override { return false; }
    bool visitUserManagementActivityEvent(const events::UserManagementActivityEvent* event) override
    {
        return capture(*event);
    }
    bool visitUserLogonActivityEvent(const events::UserLogonActivityEvent* event) override { return capture(*event); }
    bool visitUserRemoteLogonActivityEvent(const events::UserRemoteLogonActivityEvent* event) override
    {
        return capture(*event);
    }
    bool visitUserInGroupManagementActivityEvent(const events::UserInGroupManagementActivityEvent* event) override
    {
        return capture(*event);
    }

private:
    bool capture(const events::BaseUserActivityEvent& event)
    {
        // The same test drives all three choices, so SID, name and kind come from one account.
        // With selector 1 target is false, and doneByUserSID, doneByUserName and
        // doneByUserSIDNameUse are taken.
        const bool target = m_owner.m_userSelector == kTargetUser;
        m_owner.m_sid = target ? event.userSID : event.doneByUserSID;
        utils::toLowerInPlace(m_owner.m_sid);
        const std::u16string& name = target ? event.userName : event.doneByUserName;
        // Clearing first keeps the name of an earlier event from answering for one whose name is
        // empty.
        m_owner.m_userName.reset();
        if (!name.empty())
        {
            m_owner.m_userName = name;
            utils::toLowerInPlace(*m_owner.m_userName);
        }
        m_owner.m_sidNameUse = static_cast<std::int32_t>(target ? event.userSIDNameUse : event.doneByUserSIDNameUse);
        return true;
    }

    UserDataProvider& m_owner;
};

UserDataProvider::UserDataProvider(std::int32_t userSelector) : m_userSelector(userSelector) {}

std::u16string_view UserDataProvider::componentName() const
{
    // Any selector but kTargetUser counts as the acting account, matching the choice made in
    // Capture.
    return m_userSelector != kTargetUser ? kDoneByComponentName : kComponentName;
}

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
UserDataProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // The translator is built from a dereferenced context, so null has to be refused before that.
    if (context == nullptr)
        throw UnsupportedRuleSyntax("UserDataProviderSQLTranslator needs a translation context");
    return std::make_unique<UserDataProviderSQLTranslator>(*context, m_userSelector);
}

bool UserDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound)
        return false;
    // A UserName read without a captured name falls through to the last branch and returns false,
    // while an empty SID is still answered as text.
    if (propertyIndex == Sid)
        view->value = m_sid;
    else if (propertyIndex == UserName && m_userName)
        view->value = *m_userName;
    else
        return false;
    return true;
}

bool UserDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound || propertyIndex != SidNameUse)
        return false;
    view->value = m_sidNameUse;
    return true;
}

bool UserDataProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                       PropertyTypeValue<PT_Integer>& value)
{
    return propertyIndex == SidNameUse && parseSidNameUse(text, value.value);
}

bool UserDataProvider::bind(IConditionEvaluationCtx& context)
{
    return bindThroughVisitor<Capture>(context, *this, m_bound);
}

// The selector is left alone because it is the identity of the instance, not data of the event.
void UserDataProvider::reset()
{
    m_bound = false;
    m_sid.clear();
    m_userName.reset();
    m_sidNameUse = 0;
}

std::unique_ptr<IPropertiesProvider> createTargetUserDataProvider()
{
    return std::make_unique<UserDataProvider>(UserDataProvider::kTargetUser);
}

std::unique_ptr<IPropertiesProvider> createDoneByUserDataProvider()
{
    return std::make_unique<UserDataProvider>(UserDataProvider::kDoneByUser);
}

}  // namespace rules
