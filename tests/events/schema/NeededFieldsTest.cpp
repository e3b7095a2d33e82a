/*
 * Checks which field NeededFields names as missing from a record. Each row holds a function that
 * builds a record, the identifier mode and the expected answer. The loop builds the record, asks
 * for the first missing field and compares the two. An answer such as "umid|sha1" names
 * alternatives, of which one is enough.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "events/schema/NeededFields.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

using bundle::NeededFields;

// Field names kept as text are not checked by the compiler, so the table is verified against the
// generated schema here.
TEST(NeededFieldsTest, TableNamesOnlyFieldsOfTheSchema)
{
    EXPECT_NO_THROW(NeededFields::verifyTable());
}

TEST(NeededFieldsTest, ReportsTheFirstMissingFieldOfARecord)
{
    // The messages have different types, so a row carries a function that returns its record as
    // the common base class.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<google::protobuf::Message>()> make;
        bool uniqueIdentifierMode;
        // Empty when the record is complete for the given mode.
        std::optional<std::string> missing;
    };
    const Case cases[] = {
        {"http without status",
         [] {
             // Everything but the status is set, so the answer can only be that field.
             auto r = std::make_unique<pbEvents::HttpV4Record>();
             r->set_opcode(0);
             r->set_address("abcd");
             r->set_port(80);
             r->set_urlid(1);
             r->set_protocol(1);
             return r;
         },
         false, "status"},
        {"process with umid",
         [] {
             // Calling mutable_umid is enough to make the field present. The message in it stays
             // empty and still counts, so its hashes are not looked at here.
             auto r = std::make_unique<pbEvents::ProcessRecord>();
             r->set_pid(1);
             r->set_pathid(64);
             r->mutable_umid();
             return r;
         },
         false, std::nullopt},
        {"process without any hash",
         [] {
             // The same record as above without the umid: as neither alternative is there, both
             // are named.
             auto r = std::make_unique<pbEvents::ProcessRecord>();
             r->set_pid(1);
             r->set_pathid(64);
             return r;
         },
         false, "umid|sha1"},
        {"metadata with md5 only",
         [] {
             // An MD5 does not stand in for either of the two hashes asked for.
             auto r = std::make_unique<pbEvents::MetadataRecord>();
             r->set_pathid(64);
             r->set_md5(std::string(16, 'm'));
             return r;
         },
         false, "sha1|sha256"},
        {"crypto blocker victim identifier in pid mode",
         [] {
             // The victim's pid is set but its unique identifier is not, which is accepted while
             // the mode is off.
             auto r = std::make_unique<pbEvents::CryptoBlockerDetectionAlarmRecord>();
             r->set_victimprocesspid(4);
             r->set_threatnameid(1);
             return r;
         },
         false, std::nullopt},
        {"crypto blocker victim identifier in unique-identifier mode",
         [] {
             // The same record as in the row before; only the mode differs, and now the identifier
             // is needed.
             auto r = std::make_unique<pbEvents::CryptoBlockerDetectionAlarmRecord>();
             r->set_victimprocesspid(4);
             r->set_threatnameid(1);
             return r;
         },
         true, "victimProcessUniqueIdentifier"},
        {"risk score without the parent flag",
         [] {
             // A flag that is absent is not taken as false: it is reported even though the other
             // fields are there.
             auto r = std::make_unique<pbEvents::RiskScoreIncreasedRecord>();
             r->mutable_alarmtriggeredeventrecord();
             r->set_increase(5);
             r->set_riskscore(50);
             return r;
         },
         false, "isParentProcess"},
        {"logon without logon type",
         [] {
             auto r = std::make_unique<pbEvents::UserLogonRecord>();
             r->mutable_timestamp();
             r->set_type(1);
             r->mutable_targetuser();
             return r;
         },
         false, "logonType"},
        {"blocked address with the case-keeping URL only",
         [] {
             // No other URL field is set, so this one is enough by itself.
             auto r = std::make_unique<pbEvents::BlockedAddressAlarmRecord>();
             r->set_severity(1);
             r->set_status(0);
             r->set_ciurlid(3);
             return r;
         },
         false, std::nullopt},
        {"scheduled task with a COM handler of any length",
         [] {
             // The COM handler is present but empty. Presence is what counts, not length, so
             // nothing is missing.
             auto r = std::make_unique<pbEvents::WinScheduledTaskRecord>();
             r->set_tasknameid(1);
             r->set_tasklocationid(2);
             r->set_isenabled(true);
             r->set_comactionhandler("");
             return r;
         },
         false, std::nullopt},
        {"script content neither encoded nor plain", [] { return std::make_unique<pbEvents::AmsiTriggerRecord>(); },
         false, "encodedContentId|scriptContentId"},
        {"rule activated alarm without the multiple-alarms flag",
         [] {
             // Another boolean that must be sent explicitly, as its absence is not read as false.
             auto r = std::make_unique<pbEvents::RuleActivatedAlarmRecord>();
             r->set_severity(2);
             r->set_ruleid(1);
             r->set_nameid(1);
             return r;
         },
         false, "allowMultipleAlarmsPerProcess"},
        {"remote logon without its logon", [] { return std::make_unique<pbEvents::UserRemoteLogonRecord>(); }, false,
         "userLogonRecord"},
        {"records without needed fields", [] { return std::make_unique<pbEvents::RuleHitCountRecord>(); }, true,
         std::nullopt},
    };
    for (const Case& c : cases)
    {
        const auto record = c.make();
        // The record arrives as the base Message, so its real type has to be found at run time.
        const auto missing = NeededFields::firstMissing(*record, c.uniqueIdentifierMode);
        // The name is copied into a std::string so that both sides are optionals of one type and
        // an empty answer can be compared too.
        EXPECT_EQ(missing ? std::optional<std::string>(std::string(*missing)) : std::nullopt, c.missing) << c.name;
    }
}

}  // namespace
