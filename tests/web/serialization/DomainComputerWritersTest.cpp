/*
 * Pins the text written for computers and for the values they share with other records, such as
 * tags, users and the operating system family. Most checks build a small record and compare its
 * whole JSON text; the filled computer is compared with a stored golden text, and the default one
 * by fragments. One record also goes through the CSV serializer, where the family becomes a name
 * instead of a number.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/serialization/CsvSerializer.h"
#include "common/system/OsFamily.h"
#include "db/access/Incident.h"
#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/ComputerWriters.h"
#include "web/serialization/SharedValueWriters.h"

namespace domain_writers_test
{

// Tags are written twice, as one string of names joined by a separator and as an array that also
// carries the localized names. Without tags these are an empty string and an empty array, not
// null.
TEST(DomainSharedValuesTest, TagsMitreFieldsAndNamedUsers)
{
    struct Case
    {
        std::vector<da::LocalizedName> tags;
        std::string expected;
    };
    const Case cases[] = {
        {{}, R"({"tags": "","tagsArray": []})"},
        {{{"a", std::nullopt}, {"b", "Bee"}},
         R"({"tags": "a&#1;b","tagsArray": [{"name": "a","localizedName": null},{"name": "b","localizedName": "Bee"}]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactJson([&](utils::ISerializer& s) {
                      // writeTagsMembers() writes two members without braces around them, so the
                      // caller has to have an object open.
                      s.beginObject();
                      web::writeTagsMembers(s, c.tags);
                      s.endObject();
                  }),
                  c.expected);

    // The quote inside the second name checks that names are escaped.
    EXPECT_EQ(compactJson([](utils::ISerializer& s) {
                  web::serializeMitreFields(s, {{"T1", "One"}, {"T2", "T\"wo"}});
              }),
              R"([{"id": "T1","name": "One"},{"id": "T2","name": "T\"wo"}])");
    EXPECT_EQ(compactJson([](utils::ISerializer& s) { web::serializeMitreFields(s, {}); }), "[]");
    // A nil UUID is its zero text, never null; a UUID is lower case whatever case it was read in.
    EXPECT_EQ(compactJson([](utils::ISerializer& s) {
                  web::serializeUuidAndName(s, {{}, "nobody"});
              }),
              R"({"uuid": "00000000-0000-0000-0000-000000000000","name": "nobody"})");
    EXPECT_EQ(compactJson([](utils::ISerializer& s) {
                  web::serializeUuidAndName(s, {uuidOf("ABCDEF01-2345-6789-ABCD-EF0123456789"), "x"});
              }),
              R"({"uuid": "abcdef01-2345-6789-abcd-ef0123456789","name": "x"})");
}

// The same enum value has two forms: writeNumber() gives 2 for Linux in JSON, while the wrapped
// value that CSV uses turns into the name.
TEST(DomainSharedValuesTest, OperatingSystemFamilyIsANumberInJsonAndANameInCsv)
{
    const auto linux = machine_data::OsFamily::Linux;
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { s.writeNumber(linux); }), "2");
    EXPECT_EQ(utils::ISerializer::WrappedValue<machine_data::OsFamily>(&linux).toString(), "Linux");
    for (const auto& [family, name] :
         {std::pair{machine_data::OsFamily::Windows, "Windows"}, std::pair{machine_data::OsFamily::OSX, "OSX"},
          std::pair{machine_data::OsFamily::Any, "Any"}})
        EXPECT_EQ(utils::ISerializer::WrappedValue<machine_data::OsFamily>(&family).toString(), name);
    // A value without a name falls back to its number, so an unexpected family still gives
    // readable text.
    EXPECT_EQ(machine_data::osFamilyName(static_cast<machine_data::OsFamily>(9)), "9");

    // An export writes the computer's family by name.
    auto owned = std::make_unique<std::ostringstream>();
    // The reference is taken before the stream moves into the serializer, which owns it from then
    // on. It can therefore be read only while `csv` exists.
    std::ostringstream& exported = *owned;
    const utils::CsvSerializer::PostProcessors none;
    utils::CsvSerializer csv(std::move(owned), ';', none);
    web::serializeIncidentComputer(csv, {3, std::nullopt, "pc", machine_data::OsFamily::Linux, "Lab", 1, false});
    // The header row comes from the member names. Text is quoted, but the family's name, numbers,
    // booleans and the null of the missing UUID are not.
    EXPECT_EQ(exported.str(), "id;uuid;name;osFamily;groupName;status;supportsNetworkIsolation\n"
                              "3;null;\"pc\";Linux;\"Lab\";1;false\n");
}

// A change to the order, the names or the format of a computer's members shows up here and needs
// the golden text to change with it.
TEST(DomainComputerWritersTest, AFilledComputerMatchesItsGoldenText)
{
    EXPECT_EQ(compactJson([](utils::ISerializer& s) { web::serializeMachine(s, sampleMachine()); }),
              goldenText("machine"));
}

// A computer without data still has all the members checked here: null for the UUID and the times,
// but a number for the family and empty values for the tags.
TEST(DomainComputerWritersTest, ADefaultComputerWritesNullForItsUuidAndUnsetTimes)
{
    const auto text = compactJson([](utils::ISerializer& s) { web::serializeMachine(s, da::Machine{}); });
    // Fragments holding several members also pin that these are neighbours in this order. The full
    // text is printed on failure, since a missing fragment alone would not show what was written
    // instead.
    for (const char* fragment :
         {R"("lastEvents": null,)", R"("lastConnected": null,"lastStatusCheck": null,)", R"("uuid": null,)",
          R"("osFamily": 3,)", R"("tags": "","tagsArray": [],"isolated": 0,)"})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\nin " << text;
}

// Covers the smaller records around a computer, mostly in pairs: once with their optional values
// or lists empty and once with them filled.
TEST(DomainComputerWritersTest, AdaptersTargetsUsersAndIncidentComputers)
{
    da::NetworkAdapter adapter;
    adapter.macAddress = "00:11:22:33:44:55";
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeNetworkAdapter(s, adapter); }),
              R"({"macaddress": "00:11:22:33:44:55","ipv4Addresses": [],"ipv6Addresses": []})");
    // An IPv4 address carries its subnet mask. An IPv6 address has none but is still an object and
    // not a bare string, so both lists are read alike.
    adapter.ipv4Addresses = {{"10.0.0.2", "255.255.255.0"}, {"192.168.1.9", "255.255.0.0"}};
    adapter.ipv6Addresses = {"fe80::1"};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeNetworkAdapter(s, adapter); }),
              R"({"macaddress": "00:11:22:33:44:55","ipv4Addresses": [{"address": "10.0.0.2","subnetMask": )"
              R"("255.255.255.0"},{"address": "192.168.1.9","subnetMask": "255.255.0.0"}],"ipv6Addresses": )"
              R"([{"address": "fe80::1"}]})");

    // The values are matched to the struct's fields by position, so 4 and 1 are the id and the
    // parent's id. Swapping two fields of the same type would still compile and would show up only
    // in the expected text.
    da::Target group{4, 1, uuidOf("00000000-0000-0000-0000-0000000000F4"), "Lab", "corp/Lab", true, 2};
    da::Target withoutUuid{5, 4, std::nullopt, "pc", "pc.corp", false, 0};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) {
                  web::serializeTargets(s, {group, withoutUuid});
              }),
              R"([{"id": 4,"parentId": 1,"uuid": "00000000-0000-0000-0000-0000000000f4","name": "Lab",)"
              R"("fqdn": "corp/Lab","isTreeGroup": true,"status": 2},{"id": 5,"parentId": 4,"uuid": null,)"
              R"("name": "pc","fqdn": "pc.corp","isTreeGroup": false,"status": 0}])");

    // The account is always there; the directory attributes are null until the directory answers.
    da::ExtendedUserInfo user{7, "S-1-5-21-1", "bob", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeUserInfo(s, user); }),
              R"({"userId": 7,"userSsid": "S-1-5-21-1","userName": "bob","description": null,"realName": null,)"
              R"("jobPosition": null,"orgPosition": null})");
    user.jobPosition = "Admin";
    EXPECT_NE(
        compactJson([&](utils::ISerializer& s) { web::serializeUserInfo(s, user); }).find(R"("jobPosition": "Admin")"),
        std::string::npos);

    // The same writer that gave a family name in the CSV export gives the number here, 1 for OSX:
    // the serializer makes the choice, not the writer.
    da::IncidentComputer computer{3, std::nullopt, "pc-3", machine_data::OsFamily::OSX, "Macs", 1, true};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeIncidentComputer(s, computer); }),
              R"({"id": 3,"uuid": null,"name": "pc-3","osFamily": 1,"groupName": "Macs","status": 1,)"
              R"("supportsNetworkIsolation": true})");
}

}  // namespace domain_writers_test
