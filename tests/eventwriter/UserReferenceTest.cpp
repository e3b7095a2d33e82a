/*
 * Covers how process owners are keyed, looked up, changed and stored. keyFor turns the user data
 * and a computer id into a key, find uses that key to answer a new or an existing reference, and
 * save writes only when needsSave says there is something to write. The key tests need no
 * database; the others share the database fixture and check the rows in process_owners.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventReferencesDb.h"
#include "events/model/UserInfo.h"
#include "eventwriter/ExistingUserReference.h"
#include "eventwriter/NewUserReference.h"
#include "eventwriter/UserReference.h"

using events::UserInfo;

namespace
{

using UserReferenceDb = vqtest::EventReferencesDb;

UserInfo userReferenceInfo(std::u16string name, std::u16string upn, std::u16string sid, std::uint32_t use)
{
    UserInfo user;
    user.userName = std::move(name);
    user.userPrincipalName = std::move(upn);
    user.sid = std::move(sid);
    user.sidNameUse = use;
    return user;
}

TEST(UserReference, KeysFollowTheSidAndItsNameUse)
{
    struct Case
    {
        UserInfo user;
        std::int32_t computerId;
        bool byName;
        std::u16string text;
    };
    // The rows pin the choice of key. A SID is used whenever there is one; the name replaces it
    // only if the SID is empty and the name use is 0. With an empty SID and name use 1 the key
    // therefore stays a SID key with empty text, and "alice" is not used. Name use 3 swaps
    // computer 7 for -1.
    const std::vector<Case> cases = {
        {userReferenceInfo(u"alice", u"", u"S-1-5-21-1", 1), 7, false, u"S-1-5-21-1"},
        {userReferenceInfo(u"alice", u"", u"", 0), 7, true, u"alice"},
        {userReferenceInfo(u"alice", u"", u"", 1), 7, false, u""},
        {userReferenceInfo(u"corp", u"", u"S-1-5-21-9", 3), -1, false, u"S-1-5-21-9"},
    };
    for (const auto& c : cases)
    {
        const auto key = eventwriter::UserReference::keyFor(c.user, 7);
        EXPECT_EQ(key.computerId, c.computerId);
        EXPECT_EQ(key.byName, c.byName);
        EXPECT_EQ(key.text, c.text);
    }
}

TEST_F(UserReferenceDb, AnOwnerIsInsertedOnceAndFoundBySidOrByName)
{
    const auto bySid = userReferenceInfo(u"alice", u"alice@corp", u"S-1-5-21-1", 1);
    const auto key = eventwriter::UserReference::keyFor(bySid, 7);
    bool created = false;
    // The flag tells the caller that this look-up made a new reference; it does not mean that a
    // row exists yet, since that takes the save below.
    auto user = eventwriter::UserReference::find(*connection, *catalogue, key, bySid, &created);
    EXPECT_TRUE(created);
    ASSERT_NE(dynamic_cast<eventwriter::NewUserReference*>(user.get()), nullptr);
    user->setName(u"");
    user->setName(u"alice2");
    // Whether a save would write, as the writer asks before it takes a connection for one.
    EXPECT_TRUE(user->needsSave());
    user->save(*connection, *catalogue);
    EXPECT_GT(user->id, 0);
    EXPECT_FALSE(user->needsSave());
    // CONCAT_WS skips NULL arguments, so a column left NULL by mistake would shorten the result
    // and fail the comparison.
    EXPECT_EQ(single("SELECT CONCAT_WS('|', clientId, sid, sidNameUse, username, upn) FROM process_owners"),
              "7|S-1-5-21-1|1|alice2|alice@corp");

    // The same key now meets a stored row. The names come back from the table, so the stored name
    // is alice2, although the data passed in still says alice.
    auto found = eventwriter::UserReference::find(*connection, *catalogue, key, bySid, &created);
    EXPECT_FALSE(created);
    auto* existing = dynamic_cast<eventwriter::ExistingUserReference*>(found.get());
    ASSERT_NE(existing, nullptr);
    EXPECT_EQ(existing->id, user->id);
    EXPECT_EQ(existing->storedName(), u"alice2");
    EXPECT_EQ(existing->storedPrincipalName(), u"alice@corp");

    // Without SID and with name use 0 the owner is stored and found by its name, its SID NULL.
    const auto byName = userReferenceInfo(u"bob", u"", u"", 0);
    const auto nameKey = eventwriter::UserReference::keyFor(byName, 7);
    auto bob = eventwriter::UserReference::find(*connection, *catalogue, nameKey, byName);
    bob->save(*connection, *catalogue);
    // Read digit by digit: SID is NULL, principal name is NULL, computer 7.
    EXPECT_EQ(single("SELECT CONCAT(sid IS NULL, upn IS NULL, clientId) FROM process_owners WHERE username = 'bob'"),
              "117");
    // The name key must lead back to the row whose SID is NULL, or each look-up would add another
    // bob.
    EXPECT_EQ(eventwriter::UserReference::find(*connection, *catalogue, nameKey, byName)->id, bob->id);

    // A domain account (name use 3) belongs to no computer.
    const auto domain = userReferenceInfo(u"corp", u"", u"S-1-5-21-9", 3);
    auto corp = eventwriter::UserReference::find(*connection, *catalogue, eventwriter::UserReference::keyFor(domain, 7),
                                                 domain);
    corp->save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT clientId FROM process_owners WHERE username = 'corp'"), "-1");
}

TEST_F(UserReferenceDb, AStoredOwnerWritesOnlyNamesThatChanged)
{
    const auto info = userReferenceInfo(u"alice", u"alice@corp", u"S-1-5-21-1", 1);
    const auto key = eventwriter::UserReference::keyFor(info, 7);
    eventwriter::UserReference::find(*connection, *catalogue, key, info)->save(*connection, *catalogue);
    // The first reference was a temporary that only stored the row. This one is loaded from the
    // table and knows the names stored there, which later names are compared with.
    auto existing = eventwriter::UserReference::find(*connection, *catalogue, key, info);
    // Changed behind the reference's back: a save that has nothing new must not write it back.
    run(*connection, "UPDATE process_owners SET username = 'other'");
    existing->setName(u"alice");
    existing->setPrincipalName(u"alice@corp");
    EXPECT_FALSE(existing->needsSave());
    existing->save(*connection, *catalogue);
    // Had the save written its unchanged names, this would read alice again.
    EXPECT_EQ(single("SELECT username FROM process_owners"), "other");

    // A longer name is cut to 256 units, one fewer where that would split a surrogate pair.
    std::u16string longName(255, u'n');
    // The emoji takes units 255 and 256, counted from 0. A cut at 256 units would keep just its
    // first half, so the name ends after the 255 letters.
    longName += u"\U0001F600tail";
    existing->setName(longName);
    EXPECT_TRUE(existing->needsSave());
    existing->save(*connection, *catalogue);
    // The principal name is read as well, to show that writing a new user name leaves it as it
    // was.
    EXPECT_EQ(single("SELECT CONCAT(CHAR_LENGTH(username), '|', upn) FROM process_owners"), "255|alice@corp");
}

TEST_F(UserReferenceDb, TheNullOwnerIsSharedAndNeverSaved)
{
    const auto& user = eventwriter::nullUserReference();
    EXPECT_EQ(user.get(), eventwriter::nullUserReference().get());
    EXPECT_EQ(user->id, -1);
    // The object is shared by its users, so a name set through one of them must not make it
    // something to save for the others.
    user->setName(u"someone");
    EXPECT_FALSE(user->needsSave());
    user->save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT COUNT(*) FROM process_owners"), "0");
}

TEST_F(UserReferenceDb, ARolledBackOwnerIsForgottenAndInsertedAgain)
{
    const auto info = userReferenceInfo(u"carol", u"", u"S-1-5-21-3", 1);
    auto user =
        eventwriter::UserReference::find(*connection, *catalogue, eventwriter::UserReference::keyFor(info, 7), info);
    run(*connection, "START TRANSACTION");
    user->save(*connection, *catalogue);
    run(*connection, "ROLLBACK");
    // Needed after a rollback: the id belongs to a row that is gone, and with it still set the
    // save below would have no reason to insert the owner again.
    user->forgetId();
    EXPECT_EQ(user->id, -1);
    user->save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT ownerId FROM process_owners"), std::to_string(user->id));
}

}  // namespace
