/*
 * Checks the layer that turns database records into module info and back, using a fake data area
 * in place of the database. Reads go from stored records through the storage to the result; writes
 * go the other way and are captured with their version and create flag. The fake does not apply
 * captured writes to its records, so the restart test stores the new state itself. Two tests also
 * place a real cache on top, to check file origins and the continuation of versions.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cloud/modinfo/ModuleInfoCache.h"
#include "cloud/modinfo/ModuleInfoStorageServer.h"
#include "common/utils/SystemTimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "support/FakeModuleInformationData.h"
#include "support/FakePerformanceStatsData.h"
#include "support/RecordingReporter.h"

namespace
{

// A SHA-1 is 20 bytes or 40 hex digits, a SHA-256 is 32 bytes or 64 digits. The four SHA-1 values
// differ only in their first byte, so a mix-up of modules shows there.
const std::string kSha1A = "0A0102030405060708090A0B0C0D0E0F10111213";
const std::string kSha1B = "0B0102030405060708090A0B0C0D0E0F10111213";
const std::string kSha1C = "0C0102030405060708090A0B0C0D0E0F10111213";
const std::string kSha1D = "0D0102030405060708090A0B0C0D0E0F10111213";
const std::string kSha256E = "0E0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

utils::UniqueModuleIdentifier id(const std::string& hex)
{
    return utils::UniqueModuleIdentifier::fromHexString(hex);
}

// Widens one char at a time, which is right for ASCII text only.
std::u16string wide(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// UTC calendar fields, as a date and time column holds them.
std::tm calendar(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // std::tm counts years from 1900 and months from 0, so 2 January 2026 becomes year 126, month
    // 0, day 2. The weekday and the day of the year stay zero, so compare results field by field.
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return fields;
}

// The stored modules by identifier, as the area reads them; records the writes and the origins asked for.
// Writes answer what their script says.
class StoredModules : public vqtest::FakeModuleInformationData
{
public:
    struct CloudWrite
    {
        da::CloudInfo info;
        bool create;
        std::int64_t version;
    };
    struct MetadataWrite
    {
        da::ModuleMetadata metadata;
        std::int64_t version;
    };

    void store(const da::StoredModuleMetadata& record)
    {
        // insert_or_assign replaces an earlier record of the same module; the restart test uses
        // this to bring in the new state.
        std::lock_guard lock(m_mutex);
        m_records.insert_or_assign(record.identifier, record);
    }

    std::optional<da::StoredModuleMetadata> getModuleMetadata(const utils::UniqueModuleIdentifier& identifier) override
    {
        // The script's return value is dropped: going through it registers the call, while the
        // answer comes from the stored records.
        script.call<std::optional<da::StoredModuleMetadata>>("getModuleMetadata");
        std::lock_guard lock(m_mutex);
        // Looks for an equal identifier, so a module must be asked for with the same hashes it was
        // stored under.
        const auto found = m_records.find(identifier);
        return found == m_records.end() ? std::nullopt : std::optional(found->second);
    }
    std::vector<da::ModuleCachedData>
    getModuleCachedData(const std::vector<utils::UniqueModuleIdentifier>& identifiers) override
    {
        script.call<std::vector<da::ModuleCachedData>>("getModuleCachedData");
        std::lock_guard lock(m_mutex);
        std::vector<da::ModuleCachedData> found;
        // Follows the order of the request and skips unknown modules. The bulk load test relies on
        // both.
        for (const auto& identifier : identifiers)
            if (const auto record = m_records.find(identifier); record != m_records.end())
                found.push_back(da::ModuleCachedData{record->second});
        return found;
    }
    bool updateCloudInfo(const da::CloudInfo& info, bool create, std::int64_t version) override
    {
        // The scripted answer decides only what the caller is told. The write is recorded even
        // when the answer is false, so the count of writes includes refused ones.
        const bool answer = script.call<bool>("updateCloudInfo");
        std::lock_guard lock(m_mutex);
        cloudWrites.push_back({info, create, version});
        return answer;
    }
    bool updateModuleMetadata(const da::ModuleMetadata& metadata, std::int64_t version) override
    {
        const bool answer = script.call<bool>("updateModuleMetadata");
        std::lock_guard lock(m_mutex);
        metadataWrites.push_back({metadata, version});
        return answer;
    }
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                    std::int32_t computerId) override
    {
        script.call<std::optional<std::int32_t>>("getModuleFileOrigin");
        std::lock_guard lock(m_mutex);
        // Recorded before the search, so questions without an answer show up too.
        originsAsked.emplace_back(identifier, computerId);
        // Only the computer decides the answer; the module is merely noted.
        const auto found = origins.find(computerId);
        return found == origins.end() ? std::nullopt : std::optional(found->second);
    }

    std::vector<CloudWrite> cloudWrites;
    std::vector<MetadataWrite> metadataWrites;
    // The file origin of any module on a computer, by computer id.
    std::unordered_map<std::int32_t, std::int32_t> origins;
    std::vector<std::pair<utils::UniqueModuleIdentifier, std::int32_t>> originsAsked;

private:
    std::mutex m_mutex;
    std::unordered_map<utils::UniqueModuleIdentifier, da::StoredModuleMetadata> m_records;
};

class ModuleInfoStorageServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A PE module with reputation, a Mach-O one with signer names in texts 3 and 5 only, one with both
        // kind bits, one without flags.
        da::StoredModuleMetadata pe;
        pe.identifier = id(kSha1A);
        pe.fileSize = 4096;
        pe.texts = {"Maker", "Tool", "Product", "1.0", "1.0.1", "tool", "tool.exe"};
        pe.typeNumber = 3;
        // Bit 256 marks the PE module and bit 512 the Mach-O one. The third module has 256 + 512 =
        // 768, and the last leaves the flags unset.
        pe.moduleFlags = 256;
        pe.packerName = "UPX";
        pe.signerName = "Signer Ltd";
        pe.signatureType = 1;
        pe.whitelistType = 1;
        pe.lastNearMissReport = calendar(2026, 1, 2, 3, 4, 5);
        pe.score = 17;
        da::ModuleRepunetInfo repunet;
        repunet.received = calendar(2026, 12, 1, 10);
        repunet.age = 30;
        repunet.reputation = 12;
        repunet.status = 0;
        repunet.volume = 1000;
        // calendar.timegm((2020,5,6,0,0,0)) = 1588723200.
        repunet.absoluteAgeTimestamp = utils::TimePoint(utils::Ticks(1588723200LL * utils::kTicksPerSecond));
        // Only this module gets a reputation record; the others must come back without one.
        pe.repunet = repunet;
        // The two versions differ, so a mix-up of metadata and reputation counters would be seen.
        pe.metadataVersion = 5;
        pe.repunetVersion = 9;
        modules->store(pe);

        da::StoredModuleMetadata macho;
        macho.identifier = id(kSha1B);
        macho.moduleFlags = 512;
        // The same column is read according to the module's kind: 3 becomes the emulation status
        // of the PE module, and 1 the protected mark of the Mach-O one.
        macho.typeNumber = 1;
        macho.texts[0] = "sig-id";
        // The array counts from 0, so texts 3 and 5 are the elements 2 and 4. The elements between
        // them stay unset.
        macho.texts[2] = "Alice";
        macho.texts[4] = "Bob";
        modules->store(macho);

        da::StoredModuleMetadata both;
        both.identifier = id(kSha1C);
        both.moduleFlags = 768;
        both.texts[0] = "both";
        modules->store(both);

        da::StoredModuleMetadata plain;
        plain.identifier = id(kSha256E);
        // A text without a kind bit has no type to go to, and the test expects it to be dropped.
        plain.texts[0] = "ignored";
        modules->store(plain);
    }

    std::shared_ptr<cloudutils::ModuleInfoStorageServer> makeStorage()
    {
        // The suppliers read the fixture's pointers when they are called, not here. They capture
        // the fixture, so the storage must not be used after the test ends.
        return std::make_shared<cloudutils::ModuleInfoStorageServer>(
            log, [this] { return modules; }, [this] { return statistics; });
    }

    vqtest::RecordingReporter log;
    std::shared_ptr<StoredModules> modules = std::make_shared<StoredModules>();
    std::shared_ptr<vqtest::FakePerformanceStatsData> statistics = std::make_shared<vqtest::FakePerformanceStatsData>();
    utils::SystemTimeSource time;
};

TEST_F(ModuleInfoStorageServerTest, RecordsBecomeModuleInfo)
{
    auto storage = makeStorage();
    // A module that is not stored gives an empty result, not a module info with empty fields.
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
    // get_if returns null when the variant holds another kind, so this must stop the test before
    // the pointer is used.
    ASSERT_NE(peType, nullptr);
    EXPECT_EQ(peType->emulationStatus, 3u);
    // The first text is the company name and the seventh the original file name; checking both
    // ends catches a shift in the order.
    EXPECT_EQ(peType->fileVersionInfo.companyName, wide("Maker"));
    EXPECT_EQ(peType->fileVersionInfo.originalFileName, wide("tool.exe"));
    // The record supplies no flag and no storage value, so both must stay empty.
    EXPECT_FALSE(pe->safeFlag.has_value());
    EXPECT_FALSE(pe->storageValue.has_value());
    // The versions pass through as stored, 5 and 9. Adding one for the next write is the cache's
    // part.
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
    // A steady clock's value means nothing after a restart, so none is stored, and a loaded record
    // starts at the clock's zero.
    EXPECT_EQ(pe->repunet->receivedSteady, std::chrono::steady_clock::time_point{});

    const auto macho = storage->loadModuleInfo(id(kSha1B));
    ASSERT_TRUE(macho.has_value());
    const auto* machoType = std::get_if<da::MachoMetadata>(&macho->metadata.moduleTypeMetadata);
    ASSERT_NE(machoType, nullptr);
    EXPECT_EQ(machoType->isMachoProtected, true);
    EXPECT_EQ(machoType->signature, wide("sig-id"));
    ASSERT_TRUE(machoType->fileSignatureInfo.has_value());
    EXPECT_FALSE(machoType->fileSignatureInfo->userId.has_value());
    // Exactly two names are expected, so the unset texts must not add an empty one.
    EXPECT_EQ(machoType->fileSignatureInfo->signerCommonNames, (std::set<std::u16string>{wide("Alice"), wide("Bob")}));
    EXPECT_FALSE(macho->repunet.has_value());

    const auto both = storage->loadModuleInfo(id(kSha1C));
    ASSERT_TRUE(both.has_value());
    // With both kind bits set the module is read as Mach-O.
    const auto* bothType = std::get_if<da::MachoMetadata>(&both->metadata.moduleTypeMetadata);
    ASSERT_NE(bothType, nullptr);
    // Without any signer name the whole signature part is absent, not present with an empty set.
    EXPECT_FALSE(bothType->fileSignatureInfo.has_value());

    const auto plain = storage->loadModuleInfo(id(kSha256E));
    ASSERT_TRUE(plain.has_value());
    // No kind bit leaves the variant in its empty state.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(plain->metadata.moduleTypeMetadata));

    // Three modules are asked for and D is unknown, so two come back, in the order of the request:
    // B, then A.
    const auto many = storage->loadModuleInfos({id(kSha1D), id(kSha1B), id(kSha1A)});
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0].metadata.identifier, id(kSha1B));
    EXPECT_EQ(many[1].metadata.identifier, id(kSha1A));
    // The bulk path must carry the reputation as well, not only the metadata.
    ASSERT_TRUE(many[1].repunet.has_value());
}

TEST_F(ModuleInfoStorageServerTest, WritesReachTheAreaOrAreLogged)
{
    auto storage = makeStorage();
    cloudutils::RepunetRecord record;
    record.data.age = 8;
    record.data.reputation = 3;
    record.data.status = 1;
    record.data.volume = 10;
    record.receivedAt = utils::TimePoint(utils::Ticks(1796119200LL * utils::kTicksPerSecond));
    // The answer is scripted before the call; true means that the area accepted the write.
    modules->script.answer("updateCloudInfo", true);
    storage->updateModuleCloudInfo(id(kSha1B), record, false, 4);
    ASSERT_EQ(modules->cloudWrites.size(), 1u);
    const StoredModules::CloudWrite& written = modules->cloudWrites[0];
    EXPECT_EQ(written.info.identifier, id(kSha1B));
    // calendar.timegm((2026,12,1,10,0,0)) = 1796119200: written as those UTC fields.
    const std::tm received = calendar(2026, 12, 1, 10);
    // std::tm has no equality operator, and the helper leaves weekday and day of the year at zero.
    // Comparing the six calendar fields avoids both problems.
    EXPECT_EQ(
        std::vector<int>({written.info.received.tm_year, written.info.received.tm_mon, written.info.received.tm_mday,
                          written.info.received.tm_hour, written.info.received.tm_min, written.info.received.tm_sec}),
        std::vector<int>(
            {received.tm_year, received.tm_mon, received.tm_mday, received.tm_hour, received.tm_min, received.tm_sec}));
    EXPECT_EQ(written.info.age, std::optional<std::uint32_t>(8));
    EXPECT_EQ(written.info.reputation, std::optional<std::uint32_t>(3));
    EXPECT_EQ(written.info.status, std::optional<std::uint32_t>(1));
    EXPECT_EQ(written.info.volume, std::optional<std::uint64_t>(10));
    EXPECT_FALSE(written.create);
    // The storage hands on the version it was given, without counting by itself.
    EXPECT_EQ(written.version, 4);
    EXPECT_FALSE(log.contains("Failed to update module's cloud info"));

    // Not stored and not to be created: logged.
    modules->script.answer("updateCloudInfo", false);
    // Module D is not stored and create is false, so the area answers false. The storage reports
    // this by a log line and not by an exception.
    storage->updateModuleCloudInfo(id(kSha1D), record, false, 1);
    EXPECT_TRUE(log.contains("Failed to update module's cloud info sha1: " + kSha1D + ", sha256: <EMPTY>"));
    modules->script.answer("updateCloudInfo", true);
    storage->updateModuleCloudInfo(id(kSha1D), record, true, 1);
    // Three writes, because the refused one was recorded as well. The created module is therefore
    // at index 2.
    ASSERT_EQ(modules->cloudWrites.size(), 3u);
    EXPECT_TRUE(modules->cloudWrites[2].create);
    EXPECT_EQ(modules->cloudWrites[2].version, 1);

    da::ModuleMetadata metadata(id(kSha1A));
    metadata.fileSize = 8192;
    metadata.whitelistType = 2;
    metadata.moduleFlags = 0x100;
    da::PEMetadata pe;
    pe.fileVersionInfo.companyName = wide("New Maker");
    // Assigned after the company name is set, because the variant takes a copy.
    metadata.moduleTypeMetadata = pe;
    modules->script.answer("updateModuleMetadata", true);
    storage->updateModuleMetadata(metadata.identifier, metadata, 6);
    ASSERT_EQ(modules->metadataWrites.size(), 1u);
    const StoredModules::MetadataWrite& replaced = modules->metadataWrites[0];
    EXPECT_EQ(replaced.metadata.identifier, id(kSha1A));
    EXPECT_EQ(replaced.metadata.fileSize, std::optional<std::uint64_t>(8192));
    EXPECT_EQ(replaced.metadata.whitelistType, std::optional<std::uint32_t>(2));
    const auto* replacedPe = std::get_if<da::PEMetadata>(&replaced.metadata.moduleTypeMetadata);
    ASSERT_NE(replacedPe, nullptr);
    EXPECT_EQ(replacedPe->fileVersionInfo.companyName, wide("New Maker"));
    // A text that was never set must arrive as absent, not as an empty string.
    EXPECT_FALSE(replacedPe->fileVersionInfo.productName.has_value());
    EXPECT_EQ(replaced.version, 6);
    EXPECT_FALSE(log.contains("Module cache didn't update metadata"));

    da::ModuleMetadata unknown(id("0F0102030405060708090A0B0C0D0E0F10111213"));
    unknown.fileSize = 1;
    modules->script.answer("updateModuleMetadata", false);
    storage->updateModuleMetadata(unknown.identifier, unknown, 1);
    // Metadata writes carry no create flag, so an unknown module is refused and logged with its
    // hashes.
    EXPECT_TRUE(log.contains("Module cache didn't update metadata for module sha1: "
                             "0F0102030405060708090A0B0C0D0E0F10111213, sha256: <EMPTY>, because it's not yet in "
                             "the database"));

    storage->reportRepunetFailure();
    storage->reportRepunetFailure();
    // Two failures give two separate entries; they are not added up into one.
    EXPECT_EQ(statistics->added(), (std::vector<std::pair<da::EMeasurmentType, std::uint64_t>>{{8, 0}, {8, 0}}));
}

TEST_F(ModuleInfoStorageServerTest, StaleModulesTagsTargetsAndOrigins)
{
    auto storage = makeStorage();
    // Starts with a module that is not among the answers, so that replacing the set can be told
    // from adding to it.
    std::unordered_set<utils::UniqueModuleIdentifier> stale{id(kSha1D)};
    // The modules never answered or answered more than a day ago.
    modules->script.answer("getModulesWithStaleRepunetInfo",
                           std::unordered_set<utils::UniqueModuleIdentifier>{id(kSha1B), id(kSha256E)});
    storage->getModulesWithStaleRepunetInfo(stale);
    // The set is replaced by them.
    EXPECT_EQ(stale.count(id(kSha1D)), 0u);
    EXPECT_EQ(stale.count(id(kSha1B)), 1u);
    EXPECT_EQ(stale.count(id(kSha256E)), 1u);
    modules->script.answer("getModulesWithStaleRepunetInfo",
                           std::unordered_set<utils::UniqueModuleIdentifier>{id(kSha256E)});
    storage->getModulesWithStaleRepunetInfo(stale);
    // B was in the set after the first call and is missing from the second answer, so it must be
    // gone.
    EXPECT_EQ(stale.count(id(kSha1B)), 0u);

    // The area lower-cases the tags' names; the set finds them in any case.
    modules->script.answer("getTagsForModuleByHash", da::ModuleTagSet{u"build", u"trusted"});
    const auto tags = storage->getModuleTags(id(kSha1A));
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(*tags, (da::ModuleTagSet{u"build", u"trusted"}));
    EXPECT_EQ(tags->count(u"TRUSTED"), 1u);
    modules->script.answer("getTagsForModuleByHash", da::ModuleTagSet{});
    const auto none = storage->getModuleTags(id(kSha1B));
    // A module without tags gives an empty set, while an identifier without hashes gives no set at
    // all.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(storage->getModuleTags(utils::UniqueModuleIdentifier{}).has_value());
    // The two calls are those for A and B; the identifier without hashes is turned away before the
    // area is reached.
    EXPECT_EQ(modules->script.count("getTagsForModuleByHash"), 2u) << "no hash: the area is not asked";

    modules->script.answer("getTargetsForModuleSafeFlag", std::vector<std::int32_t>{3, 11});
    EXPECT_EQ(storage->loadSafeFlagTargets(id(kSha1A)), (std::vector<std::int32_t>{3, 11}));
    modules->script.answer("getTargetsForModuleSafeFlag", std::vector<std::int32_t>{});
    // No targets is an ordinary answer and comes back as an empty list.
    EXPECT_TRUE(storage->loadSafeFlagTargets(id(kSha1D)).empty());

    // The cache asks the database for the origin on that computer.
    modules->origins[42] = 0;
    cloudutils::ModuleInfoCache cache(100, storage, nullptr, cloudutils::ModuleInfoCache::Clock::of(time));
    EXPECT_EQ(cache.getModuleFileOrigin(id(kSha1A), 42), std::optional<std::int32_t>(0));
    EXPECT_FALSE(cache.getModuleFileOrigin(id(kSha1A), 43).has_value());
    // Both questions reach the area, each with its own computer, so the answer for 42 is not
    // reused for 43.
    EXPECT_EQ(modules->originsAsked, (std::vector<std::pair<utils::UniqueModuleIdentifier, std::int32_t>>{
                                         {id(kSha1A), 42}, {id(kSha1A), 43}}));
}

TEST_F(ModuleInfoStorageServerTest, TheCacheContinuesTheStoredVersionsAcrossARestart)
{
    auto storage = makeStorage();
    // Both writes are scripted to succeed, since a single reputation update with a known-good
    // status causes a write of each kind.
    modules->script.answer("updateCloudInfo", true);
    modules->script.answer("updateModuleMetadata", true);
    {
        // The inner block ends this cache's life before the second one is built, so nothing can
        // pass between them except through the stored records.
        cloudutils::ModuleInfoCache cache(100, storage, nullptr, cloudutils::ModuleInfoCache::Clock::of(time));
        cloudutils::CloudData data;
        data.age = 366;
        data.status = 1;  // known good: the module becomes cloud-whitelisted
        // create is false, yet the update goes ahead because the module is stored; the cache loads
        // it first and so learns its versions.
        cache.updateModuleRepunet(id(kSha1A), data, utils::nowTicks(), std::chrono::steady_clock::now(), false);
    }
    // The reputation and the metadata each go on from their stored version.
    ASSERT_EQ(modules->cloudWrites.size(), 1u);
    EXPECT_EQ(modules->cloudWrites[0].info.identifier, id(kSha1A));
    EXPECT_EQ(modules->cloudWrites[0].info.age, std::optional<std::uint32_t>(366));
    EXPECT_EQ(modules->cloudWrites[0].info.status, std::optional<std::uint32_t>(1));
    // The stored reputation version was 9, so this write carries 10. The metadata goes from 5 to 6
    // on its own count.
    EXPECT_EQ(modules->cloudWrites[0].version, 10);
    ASSERT_EQ(modules->metadataWrites.size(), 1u);
    // The stored value was 1; the known-good status raised it to 2.
    EXPECT_EQ(modules->metadataWrites[0].metadata.whitelistType, std::optional<std::uint32_t>(2));
    EXPECT_EQ(modules->metadataWrites[0].version, 6);

    // What the database holds after those writes.
    std::optional<da::StoredModuleMetadata> stored = modules->getModuleMetadata(id(kSha1A));
    ASSERT_TRUE(stored && stored->repunet);
    stored->repunet->age = 366;
    stored->repunet->status = 1;
    stored->repunetVersion = 10;
    stored->whitelistType = 2;
    stored->metadataVersion = 6;
    modules->store(*stored);

    cloudutils::ModuleInfoCache restarted(100, storage, nullptr, cloudutils::ModuleInfoCache::Clock::of(time));
    cloudutils::CloudData reloaded;
    // No collector is given, so this record can only come from the storage.
    ASSERT_TRUE(restarted.getModuleRepunet(id(kSha1A), reloaded));
    EXPECT_EQ(reloaded.age, 366u);
    // Loaded records carry the steady clock's zero: outdated once the machine is up four hours.
    EXPECT_TRUE(restarted.isRepunetInfoOutdated(id(kSha1A), std::chrono::steady_clock::time_point{} +
                                                                std::chrono::hours(4) + std::chrono::seconds(1)));
    // The mark set before the restart survives because it was written to the metadata, not just
    // kept in the first cache.
    EXPECT_EQ(restarted.getModuleMetadata(id(kSha1A))->whitelistType, 2u);
}

}  // namespace
