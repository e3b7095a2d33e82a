#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud/modinfo/ModuleInfoCache.h"
#include "cloud/modinfo/ModuleInfoStorageServer.h"
#include "common/utils/SystemTimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "support/ShippedDataAccess.h"

namespace
{

const std::string kSha1A = "0A0102030405060708090A0B0C0D0E0F10111213";
const std::string kSha1B = "0B0102030405060708090A0B0C0D0E0F10111213";
const std::string kSha1C = "0C0102030405060708090A0B0C0D0E0F10111213";
const std::string kSha1D = "0D0102030405060708090A0B0C0D0E0F10111213";
const std::string kSha256E = "0E0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

utils::UniqueModuleIdentifier id(const std::string& hex)
{
    return utils::UniqueModuleIdentifier::fromHexString(hex);
}

std::u16string wide(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

class ModuleInfoStorageServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.query(
            // A PE module with reputation, a Mach-O one with signer names in texts 3 and 5 only, one with both
            // kind bits, one without flags.
            "INSERT INTO modules (sha1, fileSize, companyName, fileDescription, productName, fileVersion, "
            "productVersion, internalFileName, originalFileName, emulationStatus, module_type_flags, packerName, "
            "processSignerName, processSignType, whitelistType, lastNearMissReport, moduleScore, ciTime, ciAge, "
            "ciReputation, ciStatus, ciVolume, ciFirstSeen, metadataVersion, repunetVersion) VALUES "
            "(X'" +
            kSha1A +
            "', 4096, 'Maker', 'Tool', 'Product', '1.0', '1.0.1', 'tool', 'tool.exe', 3, 256, 'UPX', "
            "'Signer Ltd', 1, 1, '2026-01-02 03:04:05', 17, '2026-12-01 10:00:00', 30, 12, 0, 1000, "
            "'2020-05-06 00:00:00', 5, 9);"
            "INSERT INTO modules (sha1, module_type_flags, emulationStatus, companyName, productName, productVersion) "
            "VALUES (X'" +
            kSha1B +
            "', 512, 1, 'sig-id', 'Alice', 'Bob');"
            "INSERT INTO modules (sha1, module_type_flags, companyName) VALUES (X'" +
            kSha1C +
            "', 768, 'both');"
            "INSERT INTO modules (sha256, companyName) VALUES (X'" +
            kSha256E + "', 'ignored');");
    }

    std::shared_ptr<cloudutils::ModuleInfoStorageServer> makeStorage()
    {
        return std::make_shared<cloudutils::ModuleInfoStorageServer>(db.log,
                                                                     da::supplyDataArea<da::IModuleInformationData>(db),
                                                                     da::supplyDataArea<da::IPerformanceStatsData>(db));
    }

    vqtest::ShippedDataAccess db{"modinfo"};
    utils::SystemTimeSource time;
};

TEST_F(ModuleInfoStorageServerTest, RecordsBecomeModuleInfo)
{
    auto storage = makeStorage();
    EXPECT_FALSE(storage->loadModuleInfo(id(kSha1D)).has_value());

    const auto pe = storage->loadModuleInfo(id(kSha1A));
    ASSERT_TRUE(pe.has_value());
    EXPECT_EQ(pe->metadata.identifier, id(kSha1A));
    EXPECT_EQ(pe->metadata.fileSize, 4096u);
    EXPECT_EQ(pe->metadata.packerName, wide("UPX"));
    EXPECT_EQ(pe->metadata.signerName, wide("Signer Ltd"));
    EXPECT_EQ(pe->metadata.whitelistType, 1u);
    EXPECT_EQ(pe->metadata.foreskScore, 17u);
    // 2026-01-02T03:04:05Z, read as UTC (python: calendar.timegm((2026,1,2,3,4,5)) = 1767323045).
    EXPECT_EQ(pe->metadata.lastNearMissReport, utils::TimePoint(utils::Ticks(1767323045LL * utils::kTicksPerSecond)));
    const auto* peType = std::get_if<da::PEMetadata>(&pe->metadata.moduleTypeMetadata);
    ASSERT_NE(peType, nullptr);
    EXPECT_EQ(peType->emulationStatus, 3u);
    EXPECT_EQ(peType->fileVersionInfo.companyName, wide("Maker"));
    EXPECT_EQ(peType->fileVersionInfo.originalFileName, wide("tool.exe"));
    EXPECT_FALSE(pe->safeFlag.has_value());
    EXPECT_FALSE(pe->storageValue.has_value());
    EXPECT_EQ(pe->metadataVersion, 5);
    EXPECT_EQ(pe->repunetVersion, 9);
    ASSERT_TRUE(pe->repunet.has_value());
    EXPECT_EQ(pe->repunet->data.age, 30u);
    EXPECT_EQ(pe->repunet->data.reputation, 12u);
    EXPECT_EQ(pe->repunet->data.status, 0u);
    EXPECT_EQ(pe->repunet->data.volume, 1000u);
    // calendar.timegm((2020,5,6,0,0,0)) = 1588723200; calendar.timegm((2026,12,1,10,0,0)) = 1796119200.
    EXPECT_EQ(pe->repunet->data.absoluteAgeTimestamp,
              utils::TimePoint(utils::Ticks(1588723200LL * utils::kTicksPerSecond)));
    EXPECT_EQ(pe->repunet->receivedAt, utils::TimePoint(utils::Ticks(1796119200LL * utils::kTicksPerSecond)));
    EXPECT_EQ(pe->repunet->receivedSteady, std::chrono::steady_clock::time_point{});

    const auto macho = storage->loadModuleInfo(id(kSha1B));
    ASSERT_TRUE(macho.has_value());
    const auto* machoType = std::get_if<da::MachoMetadata>(&macho->metadata.moduleTypeMetadata);
    ASSERT_NE(machoType, nullptr);
    EXPECT_EQ(machoType->isMachoProtected, true);
    EXPECT_EQ(machoType->signature, wide("sig-id"));
    ASSERT_TRUE(machoType->fileSignatureInfo.has_value());
    EXPECT_FALSE(machoType->fileSignatureInfo->userId.has_value());
    EXPECT_EQ(machoType->fileSignatureInfo->signerCommonNames, (std::set<std::u16string>{wide("Alice"), wide("Bob")}));
    EXPECT_FALSE(macho->repunet.has_value());

    const auto both = storage->loadModuleInfo(id(kSha1C));
    ASSERT_TRUE(both.has_value());
    const auto* bothType = std::get_if<da::MachoMetadata>(&both->metadata.moduleTypeMetadata);
    ASSERT_NE(bothType, nullptr);
    EXPECT_FALSE(bothType->fileSignatureInfo.has_value());

    const auto plain = storage->loadModuleInfo(id(kSha256E));
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(plain->metadata.moduleTypeMetadata));

    const auto many = storage->loadModuleInfos({id(kSha1D), id(kSha1B), id(kSha1A)});
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0].metadata.identifier, id(kSha1B));
    EXPECT_EQ(many[1].metadata.identifier, id(kSha1A));
    ASSERT_TRUE(many[1].repunet.has_value());
}

TEST_F(ModuleInfoStorageServerTest, WritesReachTheRowsOrAreLogged)
{
    auto storage = makeStorage();
    cloudutils::RepunetRecord record;
    record.data.age = 8;
    record.data.reputation = 3;
    record.data.status = 1;
    record.data.volume = 10;
    record.receivedAt = utils::TimePoint(utils::Ticks(1796119200LL * utils::kTicksPerSecond));
    storage->updateModuleCloudInfo(id(kSha1B), record, false, 4);
    EXPECT_EQ(db.query("SELECT ciTime, ciAge, ciReputation, ciStatus, ciVolume, repunetVersion FROM modules WHERE "
                       "sha1 = X'" +
                       kSha1B + "'"),
              "2026-12-01 10:00:00\t8\t3\t1\t10\t4\n");

    // Not stored and not to be created: logged.
    storage->updateModuleCloudInfo(id(kSha1D), record, false, 1);
    EXPECT_TRUE(db.log.contains("Failed to update module's cloud info sha1: " + kSha1D + ", sha256: <EMPTY>"));
    storage->updateModuleCloudInfo(id(kSha1D), record, true, 1);
    EXPECT_EQ(db.query("SELECT ciAge, repunetVersion FROM modules WHERE sha1 = X'" + kSha1D + "'"), "8\t1\n");

    da::ModuleMetadata metadata(id(kSha1A));
    metadata.fileSize = 8192;
    metadata.whitelistType = 2;
    metadata.moduleFlags = 0x100;
    da::PEMetadata pe;
    pe.fileVersionInfo.companyName = wide("New Maker");
    metadata.moduleTypeMetadata = pe;
    storage->updateModuleMetadata(metadata.identifier, metadata, 6);
    EXPECT_EQ(db.query("SELECT fileSize, whitelistType, companyName, productName IS NULL, metadataVersion FROM modules "
                       "WHERE sha1 = X'" +
                       kSha1A + "'"),
              "8192\t2\tNew Maker\t1\t6\n");

    da::ModuleMetadata unknown(id("0F0102030405060708090A0B0C0D0E0F10111213"));
    unknown.fileSize = 1;
    storage->updateModuleMetadata(unknown.identifier, unknown, 1);
    EXPECT_TRUE(db.log.contains("Module cache didn't update metadata for module sha1: "
                                "0F0102030405060708090A0B0C0D0E0F10111213, sha256: <EMPTY>, because it's not yet in "
                                "the database"));

    storage->reportRepunetFailure();
    storage->reportRepunetFailure();
    EXPECT_EQ(db.query("SELECT COUNT(*), SUM(value) FROM server_performance_statistics WHERE type = 8"), "2\t0\n");
}

TEST_F(ModuleInfoStorageServerTest, StaleModulesTagsTargetsAndOrigins)
{
    auto storage = makeStorage();
    std::unordered_set<utils::UniqueModuleIdentifier> stale{id(kSha1D)};
    storage->getModulesWithStaleRepunetInfo(stale);
    // The set is replaced by the modules never answered or answered more than a day ago.
    EXPECT_EQ(stale.count(id(kSha1D)), 0u);
    EXPECT_EQ(stale.count(id(kSha1B)), 1u);
    EXPECT_EQ(stale.count(id(kSha256E)), 1u);
    db.query("UPDATE modules SET ciTime = UTC_TIMESTAMP() WHERE sha1 = X'" + kSha1B + "'");
    storage->getModulesWithStaleRepunetInfo(stale);
    EXPECT_EQ(stale.count(id(kSha1B)), 0u);

    db.query("INSERT INTO tags (name) VALUES ('Trusted'), ('BUILD');"
             "INSERT INTO object_tags (tag_id, object_id, object_type) SELECT t.id, m.moduleId, 0 FROM tags t, "
             "modules m WHERE m.sha1 = X'" +
             kSha1A +
             "';"
             "INSERT INTO object_targets (object_type, object_id, group_id) SELECT 0, moduleId, g FROM modules, "
             "(SELECT 3 AS g UNION SELECT 11) groups WHERE sha1 = X'" +
             kSha1A +
             "';"
             "INSERT INTO module_file_origins (moduleId, clientId, fileOrigin) SELECT moduleId, 42, 0 FROM modules "
             "WHERE sha1 = X'" +
             kSha1A + "';");
    const auto tags = storage->getModuleTags(id(kSha1A));
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(*tags, (da::ModuleTagSet{u"build", u"trusted"}));
    EXPECT_EQ(tags->count(u"TRUSTED"), 1u);
    const auto none = storage->getModuleTags(id(kSha1B));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(storage->getModuleTags(utils::UniqueModuleIdentifier{}).has_value());

    EXPECT_EQ(storage->loadSafeFlagTargets(id(kSha1A)), (std::vector<std::int32_t>{3, 11}));
    EXPECT_TRUE(storage->loadSafeFlagTargets(id(kSha1D)).empty());

    // The cache asks the database for the origin on that computer.
    cloudutils::ModuleInfoCache cache(100, storage, nullptr, cloudutils::ModuleInfoCache::Clock::of(time));
    EXPECT_EQ(cache.getModuleFileOrigin(id(kSha1A), 42), std::optional<std::int32_t>(0));
    EXPECT_FALSE(cache.getModuleFileOrigin(id(kSha1A), 43).has_value());
}

TEST_F(ModuleInfoStorageServerTest, TheCacheContinuesTheStoredVersionsAcrossARestart)
{
    auto storage = makeStorage();
    {
        cloudutils::ModuleInfoCache cache(100, storage, nullptr, cloudutils::ModuleInfoCache::Clock::of(time));
        cloudutils::CloudData data;
        data.age = 366;
        data.status = 1;  // known good: the module becomes cloud-whitelisted
        cache.updateModuleRepunet(id(kSha1A), data, utils::nowTicks(), std::chrono::steady_clock::now(), false);
    }
    EXPECT_EQ(db.query("SELECT ciAge, ciStatus, ciFirstSeen, repunetVersion, whitelistType, metadataVersion FROM "
                       "modules WHERE sha1 = X'" +
                       kSha1A + "'"),
              "366\t1\t2020-05-06 00:00:00\t10\t2\t6\n");

    cloudutils::ModuleInfoCache restarted(100, storage, nullptr, cloudutils::ModuleInfoCache::Clock::of(time));
    cloudutils::CloudData reloaded;
    ASSERT_TRUE(restarted.getModuleRepunet(id(kSha1A), reloaded));
    EXPECT_EQ(reloaded.age, 366u);
    // Loaded records carry the steady clock's zero: outdated once the machine is up four hours.
    EXPECT_TRUE(restarted.isRepunetInfoOutdated(id(kSha1A), std::chrono::steady_clock::time_point{} +
                                                                std::chrono::hours(4) + std::chrono::seconds(1)));
    EXPECT_EQ(restarted.getModuleMetadata(id(kSha1A))->whitelistType, 2u);
}

}  // namespace
