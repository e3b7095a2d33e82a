/*
 * Runs the look-up and storage of user groups against a real database. find answers a new
 * reference when no row matches and an existing one when a row does; save then gives a new
 * reference its id. The tests also cover two writers racing for one group, NULL texts, the shared
 * null group and a rolled back insert.
 */
#include <gtest/gtest.h>

#include <string>

#include "EventReferencesDb.h"
#include "eventwriter/ExistingUserGroupReference.h"
#include "eventwriter/NewUserGroupReference.h"
#include "eventwriter/UserGroupReference.h"

namespace
{

using UserGroupReferenceDb = vqtest::EventReferencesDb;

TEST_F(UserGroupReferenceDb, AGroupIsInsertedOnceAndASecondWriterReadsItsId)
{
    auto group =
        eventwriter::UserGroupReference::find(*connection, *catalogue, 7, u"S-1-5-32-544", u"Administrators", 4);
    ASSERT_NE(dynamic_cast<eventwriter::NewUserGroupReference*>(group.get()), nullptr);
    auto other = newConnection();
    // Looked up before the first save, so both references believe that the group is new. The later
    // save must then settle for the row that is already there and take over its id.
    auto rival = eventwriter::UserGroupReference::find(*other, *catalogue, 7, u"S-1-5-32-544", u"Administrators", 4);
    group->save(*connection, *catalogue);
    rival->save(*other, *catalogue);
    EXPECT_GT(group->id, 0);
    EXPECT_EQ(rival->id, group->id);
    EXPECT_EQ(single("SELECT COUNT(*) FROM user_groups"), "1");

    // The name is left empty on purpose: with a SID given, the stored row is found without it.
    auto found = eventwriter::UserGroupReference::find(*connection, *catalogue, 7, u"S-1-5-32-544", u"", 4);
    ASSERT_NE(dynamic_cast<eventwriter::ExistingUserGroupReference*>(found.get()), nullptr);
    EXPECT_EQ(found->id, group->id);
}

TEST_F(UserGroupReferenceDb, EmptyTextsAreNullAndDomainGroupsBelongToNoComputer)
{
    EXPECT_EQ(eventwriter::UserGroupReference::computerIdFor(3, 7), -1);
    EXPECT_EQ(eventwriter::UserGroupReference::computerIdFor(2, 7), 7);
    auto group = eventwriter::UserGroupReference::find(
        *connection, *catalogue, eventwriter::UserGroupReference::computerIdFor(3, 7), u"", u"", 3);
    group->save(*connection, *catalogue);
    // The result reads as client -1, then 1 and 1 for the two NULL checks.
    EXPECT_EQ(single("SELECT CONCAT(clientId, '|', sid IS NULL, groupName IS NULL) FROM user_groups"), "-1|11");
    // An SQL "= NULL" matches no row, so the look-up has to treat empty texts as NULL to find this
    // one again.
    EXPECT_EQ(eventwriter::UserGroupReference::find(*connection, *catalogue, -1, u"", u"", 3)->id, group->id);
}

TEST_F(UserGroupReferenceDb, TheNullGroupIsSharedAndARolledBackGroupIsInsertedAgain)
{
    EXPECT_EQ(eventwriter::nullUserGroupReference()->id, -1);
    EXPECT_EQ(eventwriter::nullUserGroupReference().get(), eventwriter::nullUserGroupReference().get());
    eventwriter::nullUserGroupReference()->save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT COUNT(*) FROM user_groups"), "0");

    eventwriter::NewUserGroupReference group(7, u"S-1-5-32-545", 4, u"Users");
    run(*connection, "START TRANSACTION");
    group.save(*connection, *catalogue);
    run(*connection, "ROLLBACK");
    // The rollback took the row away, but the object still holds its id. Dropping it makes the
    // next save insert again instead of leaving an id without a row.
    group.forgetId();
    EXPECT_EQ(group.id, -1);
    group.save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT ugId FROM user_groups"), std::to_string(group.id));
}

}  // namespace
