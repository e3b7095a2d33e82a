/*
 * Builds bundles of logon, remote logon, account management and group membership records, parses
 * them, and checks both the events and the refusals that come out. A test starts from a
 * ProcessBundle, puts the user texts into its string table through Users, fills records in
 * callbacks and hands the bytes to BundleParsing. Records carry string ids instead of texts, so
 * Users has to be built before the records are filled. Shared fillers write a complete record,
 * which a case then alters. Refusals are compared as ordered lists, so adding or moving a faulty
 * record changes the expectation as well.
 */
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utils/IpAddress.h"
#include "events/model/ProcessInfo.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"
#include "tests/events/parser/RecordFamilyBundle.h"

// The tests write the deprecated fields that older agents still send.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace user_activity_records_test
{

using record_family_testing::kBundleTime;
using record_family_testing::kPid;
using record_family_testing::kSecond;
using record_family_testing::kUnknownPid;
using record_family_testing::ProcessBundle;
using record_family_testing::refusals;
using record_family_testing::ticksOf;
using record_family_testing::v4;
using record_family_testing::v6Bytes;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

// The users of a bundle: their texts in its string table.
struct Users
{
    // The members hold the ids that addString returns, not the texts. C++ initialises members in
    // the order of their declaration, so this list and the declaration below are kept in the same
    // order.
    explicit Users(BundleBuilder& bundle)
        : aliceSid(bundle.addString("S-1-5-21-1001")),
          alice(bundle.addString("alice")),
          alicePrincipal(bundle.addString("alice@corp.test")),
          adminSid(bundle.addString("S-1-5-32-544")),
          package(bundle.addString("Kerberos")),
          logonProcess(bundle.addString("User32"))
    {
    }

    // Writes a complete user: SID, kind 1 and both names. The refusal tests start from this user
    // and clear one field, which pins the refusal to that field.
    void alicePlain(pbEvents::UserInfoRecord& user) const
    {
        user.set_usersidid(aliceSid);
        user.set_sidnameuse(1);
        user.set_usernameid(alice);
        user.set_userprincipalnameid(alicePrincipal);
    }

    // A SID and its kind but no names.
    void admins(pbEvents::UserInfoRecord& user) const
    {
        // These two fields are the least a user needs. Clearing either the SID or its kind gets a
        // user refused in the tests below, while missing names just come out empty.
        user.set_usersidid(adminSid);
        user.set_sidnameuse(4);
    }

    std::uint32_t aliceSid, alice, alicePrincipal, adminSid, package, logonProcess;
};

// Writes a logon that parses without a refusal, either on its own or nested in a remote logon
// record. It sets no done-by user, since a plain logon is accepted without one; tests that need
// one add it afterwards.
void fillLogon(pbEvents::UserLogonRecord& logon, const Users& users, std::uint32_t logonType, std::int64_t seconds)
{
    // The outer mutable_timestamp is the record's time field and the inner one is the seconds form
    // inside it. That message also has the form written by set_value, which the calendar test
    // uses.
    logon.mutable_timestamp()->mutable_timestamp()->set_seconds(seconds);
    logon.set_type(1);
    users.alicePlain(*logon.mutable_targetuser());
    logon.set_logontype(logonType);
}

// The first logon sets the optional parts as well, the second leaves most of them out. Together
// they show which absences yield an empty value and which are reported.
TEST(UserActivityRecordsTest, LogonTakesItsOwnTimeAndItsUsers)
{
    ProcessBundle b;
    const Users users(b.bundle);
    b.bundle
        .record([&](pbEvents::Event& e) {
            auto& l = *e.mutable_userlogonrecord();
            // The logon lies 100 seconds before kBundleTime, so an event stamped with kBundleTime
            // instead would miss the expected ticks by 100 * kSecond.
            fillLogon(l, users, 2, kBundleTime - 100);
            users.admins(*l.mutable_donebyuser());
            l.set_authpackagenameid(users.package);
            l.set_logonprocessnameid(users.logonProcess);
            l.set_elevatedtoken(true);
            // This id needs 37 bits. Cut to 32 bits it would read 0x34567890, so the check below
            // also proves the full width survives.
            l.set_logonid(0x1234567890ull);
            l.set_linkedlogonid(7);
        })
        .record([&](pbEvents::Event& e) {
            auto& l = *e.mutable_userlogonrecord();
            fillLogon(l, users, 2, kBundleTime);
            l.set_type(2);
            // One name of the pair is no authentication to describe.
            l.set_authpackagenameid(users.package);
            // A time field without a time: reported, and the logon is kept at time 0.
            l.mutable_timestamp()->Clear();
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    // Logon events are expected from the second pass alone; the first pass must not produce them
    // too.
    EXPECT_TRUE(parsing.firstPass.ofType<events::UserLogonActivityEvent>().empty());
    const auto logons = parsing.secondPass.ofType<events::UserLogonActivityEvent>();
    ASSERT_EQ(logons.size(), 2u);

    const events::UserLogonActivityEvent& full = *logons[0];
    EXPECT_EQ(full.process->pid, kPid);
    EXPECT_EQ(ticksOf(full.timestamp), (kBundleTime - 100) * kSecond);
    EXPECT_EQ(full.type, 1);
    EXPECT_EQ(full.userName, u"alice");
    EXPECT_EQ(full.userPrincipalName, u"alice@corp.test");
    EXPECT_EQ(full.userSID, u"S-1-5-21-1001");
    EXPECT_EQ(full.userSIDNameUse, 1u);
    // A user named by SID alone has empty names.
    EXPECT_TRUE(full.doneByUserName.empty());
    EXPECT_TRUE(full.doneByUserPrincipalName.empty());
    EXPECT_EQ(full.doneByUserSID, u"S-1-5-32-544");
    EXPECT_EQ(full.doneByUserSIDNameUse, 4u);
    EXPECT_EQ(static_cast<std::int32_t>(full.logonType), 2);
    EXPECT_EQ(full.authenticationPackageName, u"Kerberos");
    EXPECT_EQ(full.logonProcessName, u"User32");
    EXPECT_EQ(full.elevatedToken, std::optional<bool>(true));
    EXPECT_EQ(full.logonId, std::optional<std::uint64_t>(0x1234567890ull));
    EXPECT_EQ(full.linkedLogonId, std::optional<std::uint64_t>(7));

    const events::UserLogonActivityEvent& partial = *logons[1];
    EXPECT_EQ(ticksOf(partial.timestamp), 0);
    EXPECT_EQ(partial.type, 2);
    EXPECT_TRUE(partial.authenticationPackageName.empty());
    EXPECT_TRUE(partial.logonProcessName.empty());
    // A logon without a done-by user is accepted with an empty SID and kind 0. A done-by user that
    // is present but incomplete gets the whole logon refused, as LogonRefusals shows.
    EXPECT_TRUE(partial.doneByUserSID.empty());
    EXPECT_EQ(partial.doneByUserSIDNameUse, 0u);
    // This and the next check test that the optional is empty, that is, the field was not sent. A
    // token sent as false would hold a value and fail here.
    EXPECT_FALSE(partial.elevatedToken);
    EXPECT_FALSE(partial.logonId);
    // The empty time is the sole refusal: a package name without a logon process name is dropped
    // without a report.
    EXPECT_EQ(refusals(parsing.reporter), std::vector<std::string>{"invalid SetTimestampRecord"});
}

// Each case spoils one part of a valid logon and expects exactly one refusal, no logon event and a
// bundle that still parses.
TEST(UserActivityRecordsTest, LogonRefusals)
{
    struct Case
    {
        const char* what;
        std::function<void(pbEvents::UserLogonRecord&, const Users&)> change;
        std::vector<std::string> refusals;
    };
    // In the "no time" case clear_timestamp removes the field itself, and the logon is refused.
    // Calling Clear() on the message, as in the test above, leaves the field present but empty,
    // and that logon is kept.
    const Case cases[] = {
        {"no logon type", [](auto& l, const Users&) { l.clear_logontype(); }, {"invalid UserLogonRecord"}},
        {"no time", [](auto& l, const Users&) { l.clear_timestamp(); }, {"invalid UserLogonRecord"}},
        {"target user without SID name use",
         [](auto& l, const Users&) { l.mutable_targetuser()->clear_sidnameuse(); },
         {"invalid targetUser in UserLogonRecord"}},
        {"done-by user without SID",
         [](auto& l, const Users& users) {
             users.admins(*l.mutable_donebyuser());
             l.mutable_donebyuser()->clear_usersidid();
         },
         {"invalid doneByuser in UserLogonRecord"}},
    };
    for (const Case& c : cases)
    {
        ProcessBundle b;
        const Users users(b.bundle);
        b.bundle.record([&](pbEvents::Event& e) {
            fillLogon(*e.mutable_userlogonrecord(), users, 2, kBundleTime);
            // The change has to run after fillLogon, which would otherwise write the cleared
            // fields again.
            c.change(*e.mutable_userlogonrecord(), users);
        });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(b.bundle.bytes())) << c.what;
        EXPECT_TRUE(parsing.secondPass.ofType<events::UserLogonActivityEvent>().empty()) << c.what;
        EXPECT_EQ(refusals(parsing.reporter), c.refusals) << c.what;
    }
}

TEST(UserActivityRecordsTest, LogonTimeOutsideTheCalendarFailsTheBundle)
{
    ProcessBundle b;
    const Users users(b.bundle);
    b.bundle.record([&](pbEvents::Event& e) {
        auto& l = *e.mutable_userlogonrecord();
        fillLogon(l, users, 2, kBundleTime);
        l.mutable_timestamp()->Clear();
        // After Clear() this value is the one time left in the message. Unlike an empty time, a
        // time that cannot be converted makes run return false for the whole bundle.
        l.mutable_timestamp()->set_value(1);  // a file time long before 1970
    });
    BundleParsing parsing;
    EXPECT_FALSE(parsing.run(b.bundle.bytes()));
    EXPECT_EQ(refusals(parsing.reporter), std::vector<std::string>{"Given timestamp couldn't be parsed"});
}

TEST(UserActivityRecordsTest, RemoteLogons)
{
    struct Case
    {
        const char* what;
        // Passed to the parser before it runs; nullopt leaves the parser's own setting alone. It
        // matters for the native address fields, whose family numbers differ between systems.
        std::optional<std::uint32_t> osFamily;
        std::function<void(pbEvents::UserRemoteLogonRecord&)> change;
        std::vector<std::string> refusals;  // empty: an event
        std::optional<utils::IpAddress> address;
    };
    // The address can come as an IpAddress message or as native family, address and port fields.
    // An IpAddress message without an address is refused, whereas native fields without one give
    // an event with no address. A nested logon that is missing or incomplete is reported twice,
    // first for itself and then for the remote record around it.
    const Case cases[] = {
        {"no address at all", std::nullopt, [](auto&) {}, {}, std::nullopt},
        {"IpAddress message", std::nullopt,
         [](auto& r) {
             r.mutable_ipaddress()->set_addressv4(std::string("\x0a\x01\x02\x03", 4));
             // The port is sent as 65536 + 3389 = 68925 and expected as 3389, so just the low 16
             // bits are kept.
             r.mutable_ipaddress()->set_port(0x10000 + 3389);
         },
         {}, v4({10, 1, 2, 3}, 3389)},
        {"IpAddress message without address", std::nullopt,
         [](auto& r) { r.mutable_ipaddress()->set_port(3389); },
         {"invalid IP address value in UserRemoteLogonRecord"}, std::nullopt},
        {"native IPv6 of Linux", 2u,
         [](auto& r) {
             // IPv6 is family 10 on Linux and 23 on Windows. With the same address and port, 10 is
             // accepted here and 23 is refused in the next case, because the family is read by the
             // numbering of the set system.
             r.set_addressfamily(10);
             r.set_addressv6(v6Bytes(9));
             r.set_port(22);
         },
         {}, utils::IpAddress{utils::IpV6Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 22}},
        {"Windows' IPv6 number on Linux", 2u,
         [](auto& r) {
             r.set_addressfamily(23);
             r.set_addressv6(v6Bytes(9));
             r.set_port(22);
         },
         {"invalid IP address value in UserRemoteLogonRecord"}, std::nullopt},
        {"native fields without the address", 2u,
         [](auto& r) {
             r.set_addressfamily(2);
             r.set_port(22);
         },
         {}, std::nullopt},
        {"interactive logon", std::nullopt,
         [](auto& r) { r.mutable_userlogonrecord()->set_logontype(2); },
         {"invalid LogonType in UserRemoteLogonRecord"}, std::nullopt},
        {"nested record without logon type", std::nullopt,
         [](auto& r) { r.mutable_userlogonrecord()->clear_logontype(); },
         {"invalid UserLogonRecord", "invalid UserLogonRecord in UserRemoteLogonRecord"}, std::nullopt},
        {"no nested record", std::nullopt, [](auto& r) { r.clear_userlogonrecord(); },
         {"invalid UserLogonRecord", "invalid UserLogonRecord in UserRemoteLogonRecord"}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        ProcessBundle b;
        const Users users(b.bundle);
        const std::uint32_t host = b.bundle.addString("WS-042");
        b.bundle.record([&](pbEvents::Event& e) {
            auto& r = *e.mutable_userremotelogonrecord();
            // Logon type 10 is among those accepted for remote logons, so a case that leaves it
            // alone is decided by its address.
            fillLogon(*r.mutable_userlogonrecord(), users, 10, kBundleTime - 5);
            r.set_hostnameid(host);
            c.change(r);
        });
        BundleParsing parsing;
        if (c.osFamily)
            parsing.parser.setOperatingSystemFamily(*c.osFamily);
        ASSERT_TRUE(parsing.run(b.bundle.bytes())) << c.what;
        EXPECT_EQ(refusals(parsing.reporter), c.refusals) << c.what;
        const auto logons = parsing.secondPass.ofType<events::UserRemoteLogonActivityEvent>();
        if (!c.refusals.empty())
        {
            // The nested logon of a refused remote record must not surface as a logon event of its
            // own.
            EXPECT_TRUE(parsing.secondPass.ofType<events::UserLogonActivityEvent>().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(logons.size(), 1u) << c.what;
        EXPECT_EQ(logons[0]->address, c.address) << c.what;
        EXPECT_EQ(logons[0]->hostname, std::optional<std::u16string>(u"WS-042")) << c.what;
        EXPECT_EQ(logons[0]->userName, u"alice") << c.what;
        EXPECT_EQ(static_cast<std::int32_t>(logons[0]->logonType), 10) << c.what;
        EXPECT_EQ(ticksOf(logons[0]->timestamp), (kBundleTime - 5) * kSecond) << c.what;
        EXPECT_EQ(logons[0]->process->pid, kPid) << c.what;
    }
}

// Sends the 14 logon types 0 to 13 and expects 4 events, so the other 14 - 4 = 10 records are
// refused with one report each.
TEST(UserActivityRecordsTest, RemoteLogonTypes)
{
    ProcessBundle b;
    const Users users(b.bundle);
    for (std::uint32_t type = 0; type <= 13; ++type)
        b.bundle.record([&](pbEvents::Event& e) {
            // The callback reads the loop variable by reference, so the record has to be filled
            // within its own iteration.
            fillLogon(*e.mutable_userremotelogonrecord()->mutable_userlogonrecord(), users, type, kBundleTime);
        });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    std::vector<std::int32_t> accepted;
    for (const auto* logon : parsing.secondPass.ofType<events::UserRemoteLogonActivityEvent>())
        accepted.push_back(static_cast<std::int32_t>(logon->logonType));
    EXPECT_EQ(accepted, (std::vector<std::int32_t>{3, 8, 10, 12}));
    EXPECT_EQ(refusals(parsing.reporter).size(), 10u);
}

TEST(UserActivityRecordsTest, AccountAndGroupManagement)
{
    ProcessBundle b;
    const Users users(b.bundle);
    const std::uint32_t group = b.bundle.addString("Administrators");
    // The two fillers use different times and types (7 seconds and type 7, 8 seconds and type 5),
    // so an event built from the wrong record shows up in the checks.
    const auto management = [&](pbEvents::UserManagementRecord& m) {
        m.mutable_timestamp()->mutable_timestamp()->set_seconds(kBundleTime - 7);
        m.set_type(7);
        users.alicePlain(*m.mutable_targetuser());
        users.admins(*m.mutable_donebyuser());
    };
    const auto membership = [&](pbEvents::UserInGroupManagementRecord& m) {
        m.mutable_timestamp()->mutable_timestamp()->set_seconds(kBundleTime - 8);
        m.set_type(5);
        users.alicePlain(*m.mutable_targetuser());
        users.admins(*m.mutable_donebyuser());
        m.set_groupsidid(users.adminSid);
        m.set_groupnameid(group);
        m.set_groupsidnameuse(4);
    };
    // The first two records are complete and give the events. The next four each lose one part and
    // are refused, and the last is complete but follows an unknown pid.
    b.bundle.record([&](pbEvents::Event& e) { management(*e.mutable_usermanagementrecord()); })
        .record([&](pbEvents::Event& e) { membership(*e.mutable_useringroupmanagementrecord()); })
        .record([&](pbEvents::Event& e) {
            management(*e.mutable_usermanagementrecord());
            // Account management requires the done-by user, unlike a logon. A missing user refuses
            // the record itself; a user without its SID, as in the next record, is reported as
            // invalid UserInfo.
            e.mutable_usermanagementrecord()->clear_donebyuser();
        })
        .record([&](pbEvents::Event& e) {
            management(*e.mutable_usermanagementrecord());
            e.mutable_usermanagementrecord()->mutable_targetuser()->clear_usersidid();
        })
        .record([&](pbEvents::Event& e) {
            membership(*e.mutable_useringroupmanagementrecord());
            e.mutable_useringroupmanagementrecord()->clear_groupsidnameuse();
        })
        .record([&](pbEvents::Event& e) {
            membership(*e.mutable_useringroupmanagementrecord());
            e.mutable_useringroupmanagementrecord()->mutable_donebyuser()->clear_sidnameuse();
        })
        .pid(kUnknownPid)
        .record([&](pbEvents::Event& e) { management(*e.mutable_usermanagementrecord()); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto managed = parsing.secondPass.ofType<events::UserManagementActivityEvent>();
    // A group membership event is an account management event too.
    ASSERT_EQ(managed.size(), 2u);
    // Events keep the order of their records, so index 0 is the account record and index 1 the
    // membership.
    EXPECT_EQ(managed[0]->type, 7);
    EXPECT_EQ(ticksOf(managed[0]->timestamp), (kBundleTime - 7) * kSecond);
    EXPECT_EQ(managed[0]->userSID, u"S-1-5-21-1001");
    EXPECT_EQ(managed[0]->doneByUserSID, u"S-1-5-32-544");
    EXPECT_EQ(managed[0]->process->pid, kPid);

    const auto groups = parsing.secondPass.ofType<events::UserInGroupManagementActivityEvent>();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->type, 5);
    EXPECT_EQ(ticksOf(groups[0]->timestamp), (kBundleTime - 8) * kSecond);
    EXPECT_EQ(groups[0]->groupName, u"Administrators");
    EXPECT_EQ(groups[0]->groupSID, u"S-1-5-32-544");
    EXPECT_EQ(groups[0]->groupSIDNameUse, 4u);
    EXPECT_EQ(groups[0]->userName, u"alice");
    EXPECT_EQ(groups[0]->doneByUserSIDNameUse, 4u);

    const std::string unknownPid = "an invalid pid (" + std::to_string(kUnknownPid) + ") was found.";
    // Five refusals for five rejected records, in bundle order. The texts are compared letter by
    // letter, so they have to match what the parser writes.
    EXPECT_EQ(refusals(parsing.reporter),
              (std::vector<std::string>{"inavlid UserManagementRecord", "invalid UserInfo in UserManagementRecord",
                                        "invalid UserInGroupManagementRecord",
                                        "invalid UserInfo in UserInGroupManagementRecord", unknownPid}));
}

}  // namespace user_activity_records_test

#pragma GCC diagnostic pop
