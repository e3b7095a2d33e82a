// The stored modules the module information cache loads and writes back, on MariaDB: their records, their
// reputation and metadata as written, the modules due for a reputation refresh, their tags, safe-flag
// targets and file origins.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/ModuleInformationRecords.h"
#include "db/access/ModuleMetadata.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

// Runs the module information area against a real database and checks it from both sides. Before
// each test the fixture empties the module, tag, target and origin tables and inserts the same
// four modules. A test then calls the area obtained from make() and compares either the records it
// returns or, after a write, the raw columns read back as tab-separated text. Three of the SHA-1
// values and the SHA-256 name inserted modules, while kModuleSha1D is left out so that it can
// stand for a module that is not stored.
const std::string kModuleSha1A = "0A0102030405060708090A0B0C0D0E0F10111213";
const std::string kModuleSha1B = "0B0102030405060708090A0B0C0D0E0F10111213";
const std::string kModuleSha1C = "0C0102030405060708090A0B0C0D0E0F10111213";
const std::string kModuleSha1D = "0D0102030405060708090A0B0C0D0E0F10111213";
// 64 hex digits make 32 bytes, the length of a SHA-256, while the values above have 40 digits for
// the 20 bytes of a SHA-1.
const std::string kModuleSha256E = "0E0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

utils::UniqueModuleIdentifier moduleId(const std::string& hex)
{
    return utils::UniqueModuleIdentifier::fromHexString(hex);
}

// Gives the stored calendar fields in the form MariaDB prints a DATETIME, so they compare directly
// with the inserted literal. tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as
// 2026-12. An absent time gives "none", which equals no date.
std::string calendarText(const std::optional<std::tm>& fields)
{
    if (!fields)
        return "none";
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", fields->tm_year + 1900, fields->tm_mon + 1,
                       fields->tm_mday, fields->tm_hour, fields->tm_min, fields->tm_sec);
}

class ModuleInformationData : public datest::DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Some tests compare whole result sets or count rows, so leftovers from another test would
        // change their outcome. The hashes are pasted in as X'...' literals because the columns
        // hold bytes, not text. The seven version texts of the first module all differ, so a
        // column read into the wrong place shows up. The other three rows leave many columns out
        // to cover absent values.
        query("DELETE FROM modules; DELETE FROM tags; DELETE FROM object_tags; DELETE FROM object_targets;"
              "DELETE FROM module_file_origins;"
              // A PE module with reputation, a Mach-O one with signer names in texts 3 and 5 only, one with both
              // kind bits, one known by its SHA-256 only.
              "INSERT INTO modules (sha1, fileSize, companyName, fileDescription, productName, fileVersion, "
              "productVersion, internalFileName, originalFileName, emulationStatus, module_type_flags, packerName, "
              "processSignerName, processSignType, whitelistType, lastNearMissReport, moduleScore, ciTime, ciAge, "
              "ciReputation, ciStatus, ciVolume, ciFirstSeen, metadataVersion, repunetVersion) VALUES "
              "(X'" +
              kModuleSha1A +
              "', 4096, 'Maker', 'Tool', 'Product', '1.0', '1.0.1', 'tool', 'tool.exe', 3, 256, 'UPX', "
              "'Signer Ltd', 1, 1, '2026-01-02 03:04:05', 17, '2026-12-01 10:00:00', 30, 12, 0, 1000, "
              "'2020-05-06 00:00:00', 5, 9);"
              "INSERT INTO modules (sha1, module_type_flags, emulationStatus, companyName, productName, "
              "productVersion) VALUES (X'" +
              kModuleSha1B +
              "', 512, 1, 'sig-id', 'Alice', 'Bob');"
              "INSERT INTO modules (sha1, module_type_flags, companyName) VALUES (X'" +
              kModuleSha1C +
              "', 768, 'both');"
              "INSERT INTO modules (sha256, companyName) VALUES (X'" +
              kModuleSha256E + "', 'ignored');");
    }

    // Reads columns straight from the table, so a write is checked without relying on the area's
    // own reading. It finds rows by SHA-1, so the module known by its SHA-256 alone cannot be
    // reached through it.
    static std::string row(const std::string& columns, const std::string& sha1)
    {
        return query("SELECT " + columns + " FROM modules WHERE sha1 = X'" + sha1 + "'");
    }
};

TEST_F(ModuleInformationData, AStoredModuleIsReadWithEveryColumnInItsPlace)
{
    const auto data = make();
    const auto modules = data.area<da::IModuleInformationData>();
    EXPECT_FALSE(modules->getModuleMetadata(moduleId(kModuleSha1D))) << "not stored";
    EXPECT_FALSE(modules->getModuleMetadata(utils::UniqueModuleIdentifier{})) << "no hash names no module";

    const std::optional<da::StoredModuleMetadata> pe = modules->getModuleMetadata(moduleId(kModuleSha1A));
    ASSERT_TRUE(pe);
    EXPECT_EQ(pe->identifier, moduleId(kModuleSha1A));
    EXPECT_EQ(pe->fileSize, std::optional<std::uint64_t>(4096));
    // The position in this list is the index in texts: company, description, product, file
    // version, product version, internal name, original name.
    const std::vector<std::string> texts = {"Maker", "Tool", "Product", "1.0", "1.0.1", "tool", "tool.exe"};
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(pe->texts[i], std::optional<std::string>(texts[i])) << i;
    // typeNumber comes from the emulationStatus column, which holds 3 here; the kind bits are read
    // separately into moduleFlags.
    EXPECT_EQ(pe->typeNumber, std::optional<std::uint32_t>(3));
    EXPECT_EQ(pe->packerName, std::optional<std::string>("UPX"));
    EXPECT_FALSE(pe->sfxName);
    EXPECT_EQ(pe->signerName, std::optional<std::string>("Signer Ltd"));
    EXPECT_EQ(pe->signatureType, std::optional<std::int32_t>(1));
    EXPECT_EQ(pe->whitelistType, std::optional<std::uint32_t>(1));
    EXPECT_EQ(pe->moduleFlags, std::optional<std::uint32_t>(256));
    EXPECT_EQ(calendarText(pe->lastNearMissReport), "2026-01-02 03:04:05");
    EXPECT_EQ(pe->score, std::optional<std::uint32_t>(17));
    EXPECT_EQ(pe->metadataVersion, 5);
    EXPECT_EQ(pe->repunetVersion, 9);
    // ASSERT rather than EXPECT, because the following lines dereference the optional.
    ASSERT_TRUE(pe->repunet);
    EXPECT_EQ(calendarText(pe->repunet->received), "2026-12-01 10:00:00");
    EXPECT_EQ(pe->repunet->age, std::optional<std::uint32_t>(30));
    EXPECT_EQ(pe->repunet->reputation, std::optional<std::uint32_t>(12));
    // A stored status of 0 must come back as a value and not be taken for a missing one.
    EXPECT_EQ(pe->repunet->status, std::optional<std::uint32_t>(0));
    EXPECT_EQ(pe->repunet->volume, std::optional<std::uint64_t>(1000));
    // ciFirstSeen, read as UTC (python: calendar.timegm((2020,5,6,0,0,0)) = 1588723200).
    EXPECT_EQ(pe->repunet->absoluteAgeTimestamp,
              std::optional<utils::TimePoint>(utils::TimePoint(utils::Ticks(1588723200LL * utils::kTicksPerSecond))));

    const std::optional<da::StoredModuleMetadata> macho = modules->getModuleMetadata(moduleId(kModuleSha1B));
    ASSERT_TRUE(macho);
    EXPECT_EQ(macho->moduleFlags, std::optional<std::uint32_t>(512));
    EXPECT_EQ(macho->typeNumber, std::optional<std::uint32_t>(1));
    // The Mach-O row uses the same text columns: companyName is texts[0], productName texts[2] and
    // productVersion texts[4]. fileDescription was never set, so texts[1] is absent rather than an
    // empty string.
    EXPECT_EQ(macho->texts[0], std::optional<std::string>("sig-id"));
    EXPECT_FALSE(macho->texts[1]);
    EXPECT_EQ(macho->texts[2], std::optional<std::string>("Alice"));
    EXPECT_EQ(macho->texts[4], std::optional<std::string>("Bob"));
    EXPECT_FALSE(macho->repunet) << "never answered: no reputation";
    // The insert gave this row no metadata version; it reads as 0, since the field is a plain
    // number and not an optional.
    EXPECT_EQ(macho->metadataVersion, 0);

    const std::optional<da::StoredModuleMetadata> bySha256 = modules->getModuleMetadata(moduleId(kModuleSha256E));
    ASSERT_TRUE(bySha256);
    // The identifier comes back equal to one built from the SHA-256 alone, so the missing SHA-1 is
    // not filled with anything.
    EXPECT_EQ(bySha256->identifier, moduleId(kModuleSha256E));
    EXPECT_FALSE(bySha256->moduleFlags);
}

TEST_F(ModuleInformationData, ModulesNeverAnsweredOrAnsweredADayAgoAreDueForTheirReputation)
{
    // The times are set relative to the database's UTC clock, so the result does not depend on the
    // day the test runs. 25 hours lies just past the one-day limit and 1 hour well within it. The
    // other two modules keep their NULL ciTime and count as never answered.
    query("UPDATE modules SET ciTime = UTC_TIMESTAMP() - INTERVAL 25 HOUR WHERE sha1 = X'" + kModuleSha1A +
          "'; UPDATE modules SET ciTime = UTC_TIMESTAMP() - INTERVAL 1 HOUR WHERE sha1 = X'" + kModuleSha1C + "'");
    const std::unordered_set<utils::UniqueModuleIdentifier> stale =
        make().area<da::IModuleInformationData>()->getModulesWithStaleRepunetInfo();
    // Compared as a set, since the order carries no meaning. The module answered an hour ago must
    // be missing, and the one without a SHA-1 must appear under its SHA-256.
    EXPECT_EQ(stale, (std::unordered_set<utils::UniqueModuleIdentifier>{moduleId(kModuleSha1A), moduleId(kModuleSha1B),
                                                                        moduleId(kModuleSha256E)}));
}

TEST_F(ModuleInformationData, ReputationIsWrittenToTheStoredModuleOrToANewOne)
{
    const auto data = make();
    const auto modules = data.area<da::IModuleInformationData>();
    da::CloudInfo info;
    info.identifier = moduleId(kModuleSha1B);
    // Zeroing the structure first leaves minutes and seconds at 0. With year 126, month 11, day 1
    // and hour 10 the column then reads 2026-12-01 10:00:00.
    info.received = std::tm{};
    info.received.tm_year = 126;
    info.received.tm_mon = 11;
    info.received.tm_mday = 1;
    info.received.tm_hour = 10;
    info.age = 8;
    info.reputation = 3;
    info.status = 1;
    info.volume = 10;
    // The flag tells whether a missing module may be created, and the last number ends up in
    // repunetVersion. The module is stored here, so false does not stop the update.
    EXPECT_TRUE(modules->updateCloudInfo(info, false, 4));
    EXPECT_EQ(row("ciTime, ciAge, ciReputation, ciStatus, ciVolume, repunetVersion", kModuleSha1B),
              "2026-12-01 10:00:00\t8\t3\t1\t10\t4\n");

    // Without a first-seen time the stored one stays.
    info.identifier = moduleId(kModuleSha1A);
    EXPECT_TRUE(modules->updateCloudInfo(info, false, 10));
    EXPECT_EQ(row("ciAge, ciFirstSeen, repunetVersion", kModuleSha1A), "8\t2020-05-06 00:00:00\t10\n");

    // A module not stored is created only when asked to.
    info.identifier = moduleId(kModuleSha1D);
    // The same info is sent twice and the flag alone differs: false reports failure and leaves no
    // row, true inserts one that carries the info and version 1.
    EXPECT_FALSE(modules->updateCloudInfo(info, false, 1));
    EXPECT_EQ(row("COUNT(*)", kModuleSha1D), "0\n");
    EXPECT_TRUE(modules->updateCloudInfo(info, true, 1));
    EXPECT_EQ(row("ciAge, repunetVersion", kModuleSha1D), "8\t1\n");

    info.identifier = utils::UniqueModuleIdentifier{};
    // The empty identifier is refused even though creation is allowed, and the count below
    // confirms that no row slipped in.
    EXPECT_FALSE(modules->updateCloudInfo(info, true, 1)) << "a row without hashes could never be found again";
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules WHERE sha1 IS NULL AND sha256 IS NULL"), "0\n");
}

TEST_F(ModuleInformationData, MetadataReplacesTheStoredOnesUnlessTheyAreNewer)
{
    const auto data = make();
    const auto modules = data.area<da::IModuleInformationData>();
    da::ModuleMetadata metadata(moduleId(kModuleSha1A));
    metadata.fileSize = 8192;
    metadata.whitelistType = 2;
    metadata.moduleFlags = 0x100;
    // Only the company name is set. The stored product name must therefore become NULL, which
    // shows that the metadata replaces the old texts as a whole and is not merged with them.
    da::PEMetadata pe;
    pe.fileVersionInfo.companyName = u"New Maker";
    metadata.moduleTypeMetadata = pe;
    // Version 6 is above the stored 5, so the write goes through and 6 becomes the stored version
    // that the next call is measured against.
    EXPECT_TRUE(modules->updateModuleMetadata(metadata, 6));
    EXPECT_EQ(row("fileSize, whitelistType, companyName, productName IS NULL, metadataVersion", kModuleSha1A),
              "8192\t2\tNew Maker\t1\t6\n");

    metadata.fileSize = 1;
    // Version 5 is now below the stored 6. The call returns false and the size stays 8192 instead
    // of becoming 1.
    EXPECT_FALSE(modules->updateModuleMetadata(metadata, 5)) << "the stored version is newer";
    EXPECT_EQ(row("fileSize, metadataVersion", kModuleSha1A), "8192\t6\n");

    da::ModuleMetadata unknown(moduleId("0F0102030405060708090A0B0C0D0E0F10111213"));
    unknown.fileSize = 1;
    // Unlike the reputation update, this call has no flag for creating a module, so an unknown one
    // makes it fail.
    EXPECT_FALSE(modules->updateModuleMetadata(unknown, 1)) << "not stored";
}

TEST_F(ModuleInformationData, TagsTargetsAndOriginsOfAStoredModule)
{
    // The tag ids and the module id are assigned by the database, so the links are made by
    // selecting them. Joining both tags with the one module gives two object_tags rows, and the
    // derived table gives two targets, groups 3 and 11. Object type 0 marks a module in both link
    // tables.
    query("INSERT INTO tags (name) VALUES ('Trusted'), ('BUILD');"
          "INSERT INTO object_tags (tag_id, object_id, object_type) SELECT t.id, m.moduleId, 0 FROM tags t, "
          "modules m WHERE m.sha1 = X'" +
          kModuleSha1A +
          "';"
          "INSERT INTO object_targets (object_type, object_id, group_id) SELECT 0, moduleId, g FROM modules, "
          "(SELECT 3 AS g UNION SELECT 11) groups WHERE sha1 = X'" +
          kModuleSha1A +
          "';"
          "INSERT INTO module_file_origins (moduleId, clientId, fileOrigin) SELECT moduleId, 42, 0 FROM modules "
          "WHERE sha1 = X'" +
          kModuleSha1A + "';");
    const auto data = make();
    const auto modules = data.area<da::IModuleInformationData>();

    EXPECT_EQ(modules->getTagsForModuleByHash(moduleId(kModuleSha1A)), (da::ModuleTagSet{u"build", u"trusted"}))
        << "lower-cased";
    EXPECT_TRUE(modules->getTagsForModuleByHash(moduleId(kModuleSha1B)).empty());
    // An empty identifier matches no module and yields an empty set, not an error.
    EXPECT_TRUE(modules->getTagsForModuleByHash(utils::UniqueModuleIdentifier{}).empty());

    // A vector is compared here, so the order of the groups counts as well: 3 before 11.
    EXPECT_EQ(modules->getTargetsForModuleSafeFlag(moduleId(kModuleSha1A)), (std::vector<std::int32_t>{3, 11}));
    EXPECT_TRUE(modules->getTargetsForModuleSafeFlag(moduleId(kModuleSha1D)).empty()) << "not stored";

    // 0 is a real origin. Comparing with an optional that holds 0 keeps it apart from the empty
    // result for a computer or module without a record.
    EXPECT_EQ(modules->getModuleFileOrigin(moduleId(kModuleSha1A), 42), std::optional<std::int32_t>(0));
    EXPECT_FALSE(modules->getModuleFileOrigin(moduleId(kModuleSha1A), 43)) << "not seen on that computer";
    EXPECT_FALSE(modules->getModuleFileOrigin(moduleId(kModuleSha1D), 42)) << "not stored";
}

}  // namespace
