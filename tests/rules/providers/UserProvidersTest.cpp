// The user and group components, read from real user activity events, through compiled conditions,
// and as SQL over stored user activity on MariaDB.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ActivityProviderTesting.h"
#include "StoredActivitySql.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "rules/providers/UserDataProvider.h"
#include "rules/providers/UserGroupDataProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"

namespace userproviderstest
{

using activitytest::EventContext;
using activitytest::read;
using rules::ConditionValue;

// Works for any event class that has these six account fields and a constructor taking a type
// number. The two accounts differ in every field, so a provider that read the wrong one would be
// caught.
template <class Event>
Event userEvent(std::int32_t type)
{
    Event event(nullptr, utils::TimePoint{}, type);
    event.userName = u"JDoe";
    event.userSID = u"S-1-5-21-1001";
    event.userSIDNameUse = 1;
    // Left empty on purpose: the tests expect an empty name to read as absent, while the SID and
    // its use are still present.
    event.doneByUserName = u"";
    event.doneByUserSID = u"S-1-5-18";
    event.doneByUserSIDNameUse = 5;
    return event;
}

// Adds a group to the two accounts, so one event can serve the target, acting user and group
// tests. The group's name use is 4, different from the 1 and 5 of the accounts, which keeps the
// three apart.
events::UserInGroupManagementActivityEvent membershipEvent()
{
    auto event = userEvent<events::UserInGroupManagementActivityEvent>(5);
    event.groupSID = u"S-1-5-32-544";
    event.groupName = u"Administrators";
    event.groupSIDNameUse = 4;
    return event;
}

// Each member is empty when the provider has no value for that property. The defaulted comparison
// covers all three, so an absent name and an empty string count as different.
struct UserValues
{
    std::optional<std::u16string> sid;
    std::optional<std::u16string> name;
    std::optional<std::int64_t> sidNameUse;
    bool operator==(const UserValues&) const = default;
};

// The result has two levels of absence. An empty outer optional means that bind refused the event,
// while an empty member means that the event was accepted but lacks that value.
std::optional<UserValues> valuesOf(rules::IPropertiesProvider& provider, const events::BaseEvent& event)
{
    // Lets one provider be passed in again and again with different events, without values left
    // over from the last.
    provider.reset();
    EventContext context(&event);
    if (!provider.bind(context))
        return std::nullopt;
    // The three providers share the layout 0 for SID, 1 for name and 2 for name use, which is why
    // one reader serves them all. The return type is spelled out because the two return statements
    // have different types.
    const auto text = [&](unsigned index) -> std::optional<std::u16string> {
        // Copies the text out of the provider, so the result does not depend on what the provider
        // holds after its next reset.
        if (auto view = read<rules::PT_String>(provider, index))
            return std::u16string(*view);
        return std::nullopt;
    };
    return UserValues{text(0), text(1), read<rules::PT_Integer>(provider, 2)};
}

// Checks which provider accepts which event class, then what the three have in common: refusal at
// process level and the names accepted for SidNameUse.
TEST(UserProvidersTest, EachActivityClassBindsTheAccountsItNames)
{
    const auto logon = userEvent<events::UserLogonActivityEvent>(1);
    const auto remote = userEvent<events::UserRemoteLogonActivityEvent>(1);
    const auto created = userEvent<events::UserManagementActivityEvent>(7);
    const auto membership = membershipEvent();
    const events::FileRenameEvent rename(nullptr, utils::TimePoint{});

    auto target = rules::createTargetUserDataProvider();
    auto doneBy = rules::createDoneByUserDataProvider();
    auto group = rules::createUserGroupDataProvider();
    EXPECT_EQ(target->componentName(), u"TargetUser");
    EXPECT_EQ(doneBy->componentName(), u"DoneByUser");
    // The clone must remember which of the two accounts it stands for, not only its values.
    EXPECT_EQ(doneBy->clone()->componentName(), u"DoneByUser");

    const UserValues targetUser{u"s-1-5-21-1001", u"jdoe", 1};
    const UserValues actingUser{u"s-1-5-18", std::nullopt, 5};  // an empty name is absent
    // The list type is written out because the pointers have three different types, from which no
    // common element type would be deduced.
    for (const events::BaseEvent* event : std::initializer_list<const events::BaseEvent*>{&logon, &remote, &created})
    {
        EXPECT_EQ(valuesOf(*target, *event), targetUser);
        EXPECT_EQ(valuesOf(*doneBy, *event), actingUser);
        // These events name accounts but no group, so the group provider must refuse to bind
        // rather than bind with empty values.
        EXPECT_EQ(valuesOf(*group, *event), std::nullopt);
    }
    EXPECT_EQ(valuesOf(*target, membership), targetUser);
    EXPECT_EQ(valuesOf(*group, membership), (UserValues{u"s-1-5-32-544", u"administrators", 4}));
    EXPECT_EQ(valuesOf(*target, rename), std::nullopt);

    for (rules::IPropertiesProvider* provider : {target.get(), doneBy.get(), group.get()})
    {
        provider->reset();
        // The second argument asks at process level. The target and group providers bound this
        // very event above, so for them the scope alone causes the refusal.
        EventContext processLevel(&membership, true);
        EXPECT_FALSE(provider->bind(processLevel));
        // Names match in any case, digits are taken as the number itself, and an empty text
        // becomes 0. Admin is neither a known name nor a number, so it converts to nothing.
        const struct
        {
            const char16_t* text;
            std::optional<std::int64_t> value;
        } names[] = {{u"user", 1}, {u"WELLKNOWNGROUP", 5}, {u"", 0}, {u"7", 7}, {u"Admin", std::nullopt}};
        for (const auto& entry : names)
            EXPECT_EQ(activitytest::convert<rules::PT_Integer>(*provider, 2, entry.text), entry.value);
    }
}

// Compiles one condition for each kind of question and evaluates them against a logon and a group
// membership event.
TEST(UserProvidersTest, ConditionsOverTheAccounts)
{
    activitytest::RuleSite site;
    const rules::ConditionId targetSid =
        site.condition("<operation type='UserLogin'><condition component='TargetUser' property='Sid' condition='is' "
                       "value='S-1-5-21-1001'/></operation>");
    // The name WellKnownGroup compiles to 5, the value userEvent gives the acting account.
    const rules::ConditionId system = site.condition(
        "<operation type='UserLogin'><condition component='DoneByUser' property='SidNameUse' condition='is' "
        "value='WellKnownGroup'/></operation>");
    const rules::ConditionId actingName = site.condition(
        "<operation type='UserLogin'><condition component='DoneByUser' property='UserName' condition='isempty' "
        "value=''/></operation>");
    const rules::ConditionId admins =
        site.condition("<operation type='UserAddToGroup'><condition component='UserGroupData' property='GroupName' "
                       "condition='is' value='Administrators'/></operation>");

    const auto logon = userEvent<events::UserLogonActivityEvent>(1);
    const auto membership = membershipEvent();
    EventContext logonContext(&logon);
    EventContext membershipContext(&membership);
    EXPECT_EQ(site.evaluate(targetSid, logonContext), ConditionValue::True);
    EXPECT_EQ(site.evaluate(system, logonContext), ConditionValue::True);
    // An absent name is empty, as its NULL column is in SQL.
    EXPECT_EQ(site.evaluate(actingName, logonContext), ConditionValue::True);
    EXPECT_EQ(site.evaluate(admins, membershipContext), ConditionValue::True);
    // A logon has no group, so the condition stays undecided. False would claim that a group was
    // there and did not match.
    EXPECT_EQ(site.evaluate(admins, logonContext), ConditionValue::Unknown);
}

// Stored events: 1 a logon, 2 a logon by another account, 3 an addition to a group, 4 a removal
// from another group.
class UsersOnStoredEventsTest : public activitytest::StoredActivitySql
{
protected:
    static void SetUpTestSuite()
    {
        createDatabase("provusers");
        addEvents(17, {1, 2});
        addEvents(23, {3, 4});
        // Account 11 has a NULL name, which is what the isempty condition later has to find. These
        // ids and the group ids 20 and 21 are the ones that the events_user_data rows refer to.
        execute("INSERT INTO process_owners (ownerId, clientId, sid, sidNameUse, username) VALUES "
                "(10, 1, 'S-1-5-21-1001', 1, 'JDoe'), (11, 1, 'S-1-5-18', 5, NULL), "
                "(12, 1, 'S-1-5-21-1002', 1, 'Guest')");
        execute("INSERT INTO user_groups (ugId, clientId, sid, sidNameUse, groupName) VALUES "
                "(20, 1, 'S-1-5-32-544', 4, 'Administrators'), (21, 1, 'S-1-5-32-555', 4, 'Remote Desktop Users')");
        // The positions are event, target account, acting account and group. Event 3, for example,
        // is account 11 adding account 10 to group 20. The two logons have NULL as their group.
        execute("INSERT INTO events_user_data VALUES (1, 10, 11, NULL), (2, 12, 12, NULL), (3, 10, 11, 20), "
                "(4, 12, 11, 21)");
    }

    // The rule text always says UserLogin, and the operation argument is used only when the
    // condition is translated. It chooses how the SQL is built but does not filter rows by event
    // type, so a UserLogin query may also return events 3 and 4.
    std::set<long long> rows(const std::string& component, const std::string& property, const std::string& op,
                             const std::string& value, rules::EOperationType operation)
    {
        // The translators refuse to work in the process scope, so the scope is set before each
        // statement is built.
        context.setConditionScope(rules::SqlConditionScope_Operation);
        const rules::ConditionId id =
            site.condition("<operation type='UserLogin'><condition component='" + component + "' property='" +
                           property + "' condition='" + op + "' value='" + value + "'/></operation>");
        return select(site.site.table, id, operation);
    }

    activitytest::RuleSite site;
};

TEST_F(UsersOnStoredEventsTest, ConditionsSelectTheStoredAccounts)
{
    using Ids = std::set<long long>;
    using Op = rules::EOperationType;
    // Stored SIDs keep the agents' capitals; the lower-cased rule value still finds them.
    EXPECT_EQ(rows("TargetUser", "Sid", "is", "S-1-5-21-1001", Op::UserLogin), (Ids{1, 3})) << lastStatement;
    // Account 11 acts in events 1, 3 and 4, while event 2 was done by account 12.
    EXPECT_EQ(rows("DoneByUser", "Sid", "starts", "s-1-5-18", Op::UserLogin), (Ids{1, 3, 4})) << lastStatement;
    EXPECT_EQ(rows("TargetUser", "UserName", "is", "GUEST", Op::UserRemoveFromGroup), (Ids{2, 4})) << lastStatement;
    EXPECT_EQ(rows("DoneByUser", "SidNameUse", "is", "WellKnownGroup", Op::UserLogout), (Ids{1, 3, 4}))
        << lastStatement;
    // The name of account 11 is NULL in the table, and isempty must count that as empty.
    EXPECT_EQ(rows("DoneByUser", "UserName", "isempty", "", Op::UserLogin), (Ids{1, 3, 4})) << lastStatement;
    EXPECT_EQ(rows("UserGroupData", "GroupName", "contains", "desktop", Op::UserRemoveFromGroup), (Ids{4}))
        << lastStatement;
    EXPECT_EQ(rows("UserGroupData", "Sid", "is", "S-1-5-32-544", Op::UserAddToGroup), (Ids{3})) << lastStatement;
    // The name alias stands for 4, which both groups store. Events 1 and 2 have no group row, so
    // they are not selected.
    EXPECT_EQ(rows("UserGroupData", "SidNameUse", "is", "alias", Op::UserAddToGroup), (Ids{3, 4})) << lastStatement;
}

// Pins the exact join text and the messages thrown for operations, properties and scopes that the
// translators do not serve.
TEST_F(UsersOnStoredEventsTest, JoinsAndRefusals)
{
    context.setConditionScope(rules::SqlConditionScope_Operation);
    // Stands in for the callback that writes the comparison. An empty text is enough, because the
    // calls that receive it are expected to be refused.
    const auto noComparison = [](const rules::SQLPropertyAccessStatement&) { return std::string(); };

    auto target = rules::createTargetUserDataProvider()->createSqlTranslator(&context);
    // The order of the joins matters: the second one refers to the alias event_user_data, which
    // the first one introduces.
    EXPECT_EQ(target->getPropertyTableJoinStatement(0, rules::EOperationType::UserLogin),
              (std::vector<std::string>{
                  "LEFT JOIN events_user_data AS event_user_data ON (event_user_data.eventId = events.eventId)",
                  "LEFT JOIN process_owners AS event_target_user_process_owners ON "
                  "(event_target_user_process_owners.ownerId = event_user_data.targetUserId)"}));
    EXPECT_EQ(sqltest::refusal([&] { target->getPropertyTableJoinStatement(0, rules::EOperationType::CreateProcess); }),
              "UserDataProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    // Properties are numbered 0 to 2, so 3 is the first index out of range. It gives the same
    // message as an operation that is not supported.
    EXPECT_EQ(sqltest::refusal([&] { target->getPropertyTableJoinStatement(3, rules::EOperationType::UserLogin); }),
              "UserDataProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    EXPECT_EQ(sqltest::refusal([&] {
                  target->getPropertyConditionStatement(0, noComparison, rules::EOperationType::WmiPersistence);
              }),
              "UserDataProviderSQLTranslator::getPropertyConditionStatement unsupported property");

    auto group = rules::createUserGroupDataProvider()->createSqlTranslator(&context);
    // Only the last join is compared. It uses event_user_data, so the join that defines this alias
    // has to come before it.
    EXPECT_EQ(group->getPropertyTableJoinStatement(1, rules::EOperationType::UserAddToGroup).back(),
              "LEFT JOIN user_groups AS event_user_groups ON (event_user_groups.ugId = event_user_data.userGroupId)");
    // UserRemove is refused here, while UserAddToGroup is accepted just above: being a user
    // operation is not enough for the group component.
    EXPECT_EQ(sqltest::refusal([&] { group->getPropertyTableJoinStatement(1, rules::EOperationType::UserRemove); }),
              "UserGroupDataProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    EXPECT_EQ(sqltest::refusal(
                  [&] { group->getPropertyConditionStatement(1, noComparison, rules::EOperationType::UserLogin); }),
              "UserGroupDataProviderSQLTranslator::getPropertyConditionStatement unsupported property");

    // From here on the refusal comes from createSqlTranslator itself, so no translator exists that
    // could be asked for a statement in the process scope. A null context is refused at the same
    // point.
    context.setConditionScope(rules::SqlConditionScope_EventProcess);
    EXPECT_EQ(sqltest::refusal([&] { (void)rules::createDoneByUserDataProvider()->createSqlTranslator(&context); }),
              "UserDataProviderSQLTranslator can not provide statements for processes!");
    EXPECT_EQ(sqltest::refusal([&] { (void)rules::createUserGroupDataProvider()->createSqlTranslator(&context); }),
              "UserGroupDataProviderSQLTranslator can not provide statements for processes!");
    EXPECT_EQ(sqltest::refusal([&] { (void)rules::createTargetUserDataProvider()->createSqlTranslator(nullptr); }),
              "UserDataProviderSQLTranslator needs a translation context");
}

}  // namespace userproviderstest
