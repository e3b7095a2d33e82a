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
    auto group = da::UserGroupReference::find(*connection, *catalogue, 7, u"S-1-5-32-544", u"Administrators", 4);
    ASSERT_NE(dynamic_cast<da::NewUserGroupReference*>(group.get()), nullptr);
    auto other = newConnection();
    auto rival = da::UserGroupReference::find(*other, *catalogue, 7, u"S-1-5-32-544", u"Administrators", 4);
    group->save(*connection, *catalogue);
    rival->save(*other, *catalogue);
    EXPECT_GT(group->id, 0);
    EXPECT_EQ(rival->id, group->id);
    EXPECT_EQ(single("SELECT COUNT(*) FROM user_groups"), "1");

    auto found = da::UserGroupReference::find(*connection, *catalogue, 7, u"S-1-5-32-544", u"", 4);
    ASSERT_NE(dynamic_cast<da::ExistingUserGroupReference*>(found.get()), nullptr);
    EXPECT_EQ(found->id, group->id);
}

TEST_F(UserGroupReferenceDb, EmptyTextsAreNullAndDomainGroupsBelongToNoComputer)
{
    EXPECT_EQ(da::UserGroupReference::computerIdFor(3, 7), -1);
    EXPECT_EQ(da::UserGroupReference::computerIdFor(2, 7), 7);
    auto group =
        da::UserGroupReference::find(*connection, *catalogue, da::UserGroupReference::computerIdFor(3, 7), u"", u"", 3);
    group->save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT CONCAT(clientId, '|', sid IS NULL, groupName IS NULL) FROM user_groups"), "-1|11");
    EXPECT_EQ(da::UserGroupReference::find(*connection, *catalogue, -1, u"", u"", 3)->id, group->id);
}

TEST_F(UserGroupReferenceDb, TheNullGroupIsSharedAndARolledBackGroupIsInsertedAgain)
{
    EXPECT_EQ(da::nullUserGroupReference()->id, -1);
    EXPECT_EQ(da::nullUserGroupReference().get(), da::nullUserGroupReference().get());
    da::nullUserGroupReference()->save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT COUNT(*) FROM user_groups"), "0");

    da::NewUserGroupReference group(7, u"S-1-5-32-545", 4, u"Users");
    run(*connection, "START TRANSACTION");
    group.save(*connection, *catalogue);
    run(*connection, "ROLLBACK");
    group.forgetId();
    EXPECT_EQ(group.id, -1);
    group.save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT ugId FROM user_groups"), std::to_string(group.id));
}

}  // namespace
