/*
 * Checks how references to modules are stored, found by hash and updated in the modules table. A
 * new reference collects metadata and reputation in memory and writes them when it is inserted,
 * while a reference found by hash stands for an existing row and refuses both. The tests insert
 * through one connection, sometimes look again through another, and then compare single columns as
 * text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EventReferencesDb.h"
#include "common/utils/ITimeSource.h"
#include "eventwriter/ExistingModuleReference.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/NewModuleReference.h"
#include "eventwriter/NewPathTokenReference.h"

namespace
{

using ModuleReferenceDb = vqtest::EventReferencesDb;

// Makes an identifier with the chosen hashes. The SHA-256 is filled with seed + 1, so the two
// digests differ in content as well as length: seed 0x11 gives a SHA-1 of 0x11 bytes and a SHA-256
// of 0x12 bytes.
utils::UniqueModuleIdentifier moduleReferenceIdentifier(std::uint8_t seed, bool sha1, bool sha256)
{
    utils::UniqueModuleIdentifier identifier;
    if (sha1)
    {
        utils::UniqueModuleIdentifier::Sha1Digest digest{};
        digest.fill(seed);
        identifier.sha1 = digest;
    }
    if (sha256)
    {
        utils::UniqueModuleIdentifier::Sha256Digest digest{};
        digest.fill(static_cast<std::uint8_t>(seed + 1));
        identifier.sha256 = digest;
    }
    return identifier;
}

// Takes whole seconds since the Unix epoch, so 1714571109 is stored as 2024-05-01 13:45:09.
utils::TimePoint moduleReferenceTime(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
}

// Inserting a module also stores its path token, and a module without a reputation gets a fixed
// date in ciTime instead of NULL.
TEST_F(ModuleReferenceDb, ANewModuleIsInsertedWithItsTokenFlagsAndTheFixedReputationDate)
{
    const auto identifier = moduleReferenceIdentifier(0x11, true, true);
    EXPECT_EQ(eventwriter::ModuleReference::findByHash(*connection, *catalogue, identifier), nullptr);

    auto token = std::make_shared<eventwriter::NewPathTokenReference>(u"app.exe", true);
    eventwriter::NewModuleReference module(identifier, true, true, token);
    EXPECT_TRUE(module.insert(*connection, *catalogue));
    EXPECT_GT(module.getId(), 0);
    // The token was not inserted separately. It has its id because the module's insert stored it
    // first, as the module row refers to it through mfId.
    EXPECT_GT(token->getId(), 0);
    const std::string where = " FROM modules WHERE moduleId = " + std::to_string(module.getId());
    // Both flags are set here and give 5. The next test sets only the second one and gets 4.
    EXPECT_EQ(single("SELECT flags" + where), "5");
    EXPECT_EQ(single("SELECT mfId" + where), std::to_string(token->getId()));
    EXPECT_EQ(single("SELECT ciTime" + where), "2015-01-01 00:00:00");
    EXPECT_EQ(single("SELECT HEX(sha1)" + where), std::string(40, '1'));
    EXPECT_EQ(single("SELECT md5 IS NULL AND companyName IS NULL AND module_type_flags IS NULL" + where), "1");

    auto found = eventwriter::ModuleReference::findByHash(*connection, *catalogue, identifier);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getId(), module.getId());
    EXPECT_EQ(found->getIdentifier(), identifier);
    // The row already exists, so the found reference turns down metadata and reputation by
    // returning false.
    EXPECT_FALSE(found->setMetadata(da::ModuleMetadata(identifier)));
    EXPECT_FALSE(
        found->setReputation(moduleReferenceTime(1), cloudutils::CloudData{}, utils::defaultTimeSource().steadyNow()));
}

// Two writers may both take a module for new. The later insert must settle on the existing row,
// take over its id and still apply its own flags.
TEST_F(ModuleReferenceDb, AModuleThatExistsGetsItsFlagsUpdatedAndIsNotCreated)
{
    const auto identifier = moduleReferenceIdentifier(0x22, true, false);
    eventwriter::NewModuleReference first(identifier, false, false, nullptr);
    ASSERT_TRUE(first.insert(*connection, *catalogue));
    // Another writer's reference to the same module, made before the first was stored.
    auto other = newConnection();
    eventwriter::NewModuleReference second(identifier, false, true, nullptr);
    // False means that the row was not created, not that the call failed: the id checked next is
    // valid.
    EXPECT_FALSE(second.insert(*other, *catalogue));
    EXPECT_EQ(second.getId(), first.getId());
    EXPECT_EQ(single("SELECT flags FROM modules WHERE moduleId = " + std::to_string(first.getId())), "4");
    EXPECT_EQ(single("SELECT COUNT(*) FROM modules"), "1");
    // The connection is usable after the procedure's results.
    EXPECT_EQ(eventwriter::ModuleReference::findByHash(*other, *catalogue, identifier)->getId(), first.getId());
}

// A row that knows only one of the two hashes must still match a fuller identifier, or the module
// would be stored twice.
TEST_F(ModuleReferenceDb, AModuleStoredUnderItsSha1IsFoundByAnIdentifierWithBothHashes)
{
    eventwriter::NewModuleReference stored(moduleReferenceIdentifier(0x33, true, false), false, false, nullptr);
    ASSERT_TRUE(stored.insert(*connection, *catalogue));
    const auto both = moduleReferenceIdentifier(0x33, true, true);
    auto found = eventwriter::ModuleReference::findByHash(*connection, *catalogue, both);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getId(), stored.getId());
    // The identifier is the row's: no SHA-256 there.
    EXPECT_TRUE(found->getIdentifier().sha1.has_value());
    // The found reference describes what is stored, so the SHA-256 from the search is not added to
    // it.
    EXPECT_FALSE(found->getIdentifier().sha256.has_value());
}

// Sets everything in memory first and inserts once, then reads the columns back to see that each
// value landed in its own place.
TEST_F(ModuleReferenceDb, MetadataAndReputationReachTheirColumns)
{
    const auto identifier = moduleReferenceIdentifier(0x44, false, true);
    eventwriter::NewModuleReference module(identifier, false, false, nullptr);
    // The module itself is known only by SHA-256. The SHA-1 in the metadata is what fills the sha1
    // column, which the query below reads as forty 4s.
    da::ModuleMetadata metadata(moduleReferenceIdentifier(0x44, true, true));
    metadata.md5 = std::array<std::uint8_t, 16>{};
    // Larger than 32 bits can hold, so a narrowing on the way to the column would show.
    metadata.fileSize = 123456789012ULL;
    // The emoji lies outside the basic plane: two UTF-16 units here, four UTF-8 bytes in the
    // column.
    metadata.signerName = u"Signer \U0001F600";
    metadata.signatureType = 80;
    metadata.packerName = u"upx";
    // Stored as a whole in module_type_flags, where 0x104 reads as 260.
    metadata.moduleFlags = 0x104;
    metadata.foreskScore = 17;
    da::PEMetadata pe;
    pe.emulationStatus = 3;
    // The apostrophe would break a statement that pasted the text in unescaped.
    pe.fileVersionInfo.companyName = u"O'Brien & Co";
    pe.fileVersionInfo.originalFileName = u"orig.exe";
    metadata.moduleTypeMetadata = pe;
    EXPECT_TRUE(module.setMetadata(metadata));
    // The first metadata wins, and a second set is refused.
    EXPECT_FALSE(module.setMetadata(da::ModuleMetadata(identifier)));

    cloudutils::CloudData newer;
    newer.age = 5;
    newer.reputation = 7;
    newer.status = 0;
    newer.volume = 900;
    cloudutils::CloudData older;
    older.reputation = 1;
    EXPECT_TRUE(module.setReputation(moduleReferenceTime(1714571109), newer, utils::defaultTimeSource().steadyNow()));
    // An older answer is accepted with true but does not replace the newer one, so the return
    // value does not tell whether the stored answer changed.
    EXPECT_TRUE(module.setReputation(moduleReferenceTime(1000), older, utils::defaultTimeSource().steadyNow()));
    ASSERT_TRUE(module.reputation().has_value());
    EXPECT_EQ(module.reputation()->answer, newer);

    ASSERT_TRUE(module.insert(*connection, *catalogue));
    const std::string where = " FROM modules WHERE moduleId = " + std::to_string(module.getId());
    // CONCAT_WS skips NULL values, so an unset column would shorten the text and shift the values
    // after it. The date is the time passed with the newer answer.
    EXPECT_EQ(single("SELECT CONCAT_WS('|', HEX(sha1), fileSize, companyName, originalFileName, processSignerName, "
                     "processSignType, packerName, emulationStatus, module_type_flags, isActiveContent, "
                     "isPlainModule, moduleScore, ciAge, ciReputation, ciStatus, ciVolume, ciTime, vqReputation)" +
                     where),
              std::string(40, '4') +
                  "|123456789012|O'Brien & Co|orig.exe|Signer \xF0\x9F\x98\x80|80|upx|3|260|1|0|17|5|7|0|900|"
                  "2024-05-01 13:45:09|3");
    // Columns for which no value was given stay NULL and do not become zero or an empty text.
    EXPECT_EQ(single("SELECT moduleValue IS NULL AND lastNearMissReport IS NULL AND sfxName IS NULL" + where), "1");
}

// No signer name is set in either case: type 70 is still stored, while 60 becomes NULL because it
// makes no sense without a signer.
TEST_F(ModuleReferenceDb, ASignatureTypeWithoutSignerIsKeptOnlyForNone)
{
    for (const auto& [type, expected] : {std::pair{70, std::string("70")}, std::pair{60, std::string("NULL")}})
    {
        // Using the type as the seed gives the two modules different hashes, so the second insert
        // creates its own row.
        const auto identifier = moduleReferenceIdentifier(static_cast<std::uint8_t>(type), true, false);
        eventwriter::NewModuleReference module(identifier, false, false, nullptr);
        da::ModuleMetadata metadata(identifier);
        metadata.signatureType = type;
        // Unlike 0x104 in the test above, this value sets neither isActiveContent nor
        // isPlainModule.
        metadata.moduleFlags = 0x8;
        module.setMetadata(metadata);
        ASSERT_TRUE(module.insert(*connection, *catalogue));
        const std::string where = " FROM modules WHERE moduleId = " + std::to_string(module.getId());
        EXPECT_EQ(single("SELECT processSignType" + where), expected);
        EXPECT_EQ(single("SELECT processSignerName IS NULL" + where), "1");
        EXPECT_EQ(single("SELECT CONCAT(isActiveContent, isPlainModule)" + where), "00");
    }
}

}  // namespace
