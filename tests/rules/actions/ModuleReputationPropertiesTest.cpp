#include "rules/actions/ModuleReputationProperties.h"

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/config/ConfigurationManager.h"
#include "events/model/ProcessInfo.h"
#include "support/FakeModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using events::PrefixedPath;
using events::ProcessInfo;

namespace
{

using rules::ModuleReputationProperties;
using rules::ReputationSettings;

using FakeModuleInfoCache = vqtest::FakeModuleInfoCache;

utils::UniqueModuleIdentifier::Sha1Digest digest(std::uint8_t first)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1[0] = first;
    return sha1;
}

ProcessInfo processAt(std::u16string path, std::uint32_t platform, std::uint8_t hash)
{
    ProcessInfo process;
    process.pid = 321;
    process.imagePath = PrefixedPath::fromFullPath(path, platform);
    process.imageIdentity.sha1 = digest(hash);
    return process;
}

da::ModuleMetadataPtr peMetadata(std::optional<std::u16string> originalName, std::optional<std::u16string> signer = {})
{
    da::ModuleMetadata metadata{utils::UniqueModuleIdentifier{}};
    metadata.signerName = std::move(signer);
    da::PEMetadata pe;
    pe.fileVersionInfo.originalFileName = std::move(originalName);
    metadata.moduleTypeMetadata = pe;
    return std::make_shared<const da::ModuleMetadata>(std::move(metadata));
}

da::ModuleMetadataPtr machoMetadata(std::optional<std::u16string> signature)
{
    da::ModuleMetadata metadata{utils::UniqueModuleIdentifier{}};
    da::MachoMetadata macho;
    macho.signature = std::move(signature);
    metadata.moduleTypeMetadata = macho;
    return std::make_shared<const da::ModuleMetadata>(std::move(metadata));
}

class ModuleReputationPropertiesTest : public ::testing::Test
{
protected:
    ReputationSettings load(const std::string& serverSection)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n" << serverSection;
        const utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                                        utils::ConfigurationManager::Role::Server);
        return ModuleReputationProperties::load(configuration);
    }

    ModuleReputationProperties properties(const std::string& serverSection)
    {
        return ModuleReputationProperties(log, &cache, load(serverSection));
    }

    vqtest::TempDir dir{"vq-reputation"};
    vqtest::RecordingReporter log;
    FakeModuleInfoCache cache;
};

TEST_F(ModuleReputationPropertiesTest, ScoresFromStatusAndReputation)
{
    struct Case
    {
        std::optional<std::uint32_t> reputation;
        std::optional<std::uint32_t> status;
        std::optional<std::int64_t> score;
    };
    const Case cases[] = {
        {5, 128, 1},
        {5, 129, 1},
        {0, 1, 9},
        {3, 0, 7},
        {1, 2, 9},
        {std::nullopt, 1, std::nullopt},
        {3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        cloudutils::CloudData data;
        data.reputation = c.reputation;
        data.status = c.status;
        EXPECT_EQ(ModuleReputationProperties::reputationScore(data), c.score);
    }
}

// A reputation answer without volume or absolute age.
cloudutils::CloudData moduleReputationAnswer(std::optional<std::uint32_t> age, std::optional<std::uint32_t> reputation,
                                             std::uint32_t status)
{
    cloudutils::CloudData data;
    data.age = age;
    data.reputation = reputation;
    data.status = status;
    return data;
}

TEST_F(ModuleReputationPropertiesTest, UntrustedBelowTheTrustLevelAndUnknownOnlyWhenAsked)
{
    const ProcessInfo process = processAt(u"C:\\Tools\\tool.exe", PrefixedPath::Windows, 1);
    auto checks = properties("");
    cache.repunet[digest(1)] = moduleReputationAnswer(5, 0, 128);
    EXPECT_TRUE(checks.isUntrusted(process, 7, process.imageIdentity, false));
    EXPECT_TRUE(log.contains("process \"tool.exe\", PID 321 is untrusted. Rule: 7"));

    cache.repunet[digest(1)] = moduleReputationAnswer(5, 0, 1);
    EXPECT_FALSE(checks.isUntrusted(process, 7, process.imageIdentity, false));
    EXPECT_TRUE(log.contains("(with  hash \"0100000000000000000000000000000000000000\") is TRUSTED. Rule: 7"));

    cache.repunet[digest(1)] = moduleReputationAnswer(5, 3, 0);
    EXPECT_TRUE(checks.isUntrusted(process, 7, process.imageIdentity, false));

    // Unknown to the service: untrusted only when the caller says so.
    cache.repunet[digest(1)] = moduleReputationAnswer(0, 0, 1);
    EXPECT_FALSE(checks.isUntrusted(process, 7, process.imageIdentity, false));
    EXPECT_TRUE(checks.isUntrusted(process, 7, process.imageIdentity, true));

    // Another module: logged with its own prefix; no data or no score answers false.
    utils::UniqueModuleIdentifier module;
    module.sha1 = digest(2);
    EXPECT_FALSE(checks.isUntrusted(process, 7, module, true));
    EXPECT_TRUE(log.contains("Repunet data for process \"tool.exe\", PID 321 (with module  hash "
                             "\"0200000000000000000000000000000000000000\") is not available. Rule: 7"));
    cache.repunet[digest(2)] = moduleReputationAnswer(9, std::nullopt, 1);
    EXPECT_FALSE(checks.isUntrusted(process, 7, module, true));

    auto lenient = properties("ReputationTrustLevel=0\n");
    cache.repunet[digest(1)] = moduleReputationAnswer(5, 0, 128);
    EXPECT_FALSE(lenient.isUntrusted(process, 7, process.imageIdentity, false));
    cache.repunet[digest(1)] = moduleReputationAnswer(std::nullopt, 0, 128);
    EXPECT_TRUE(lenient.isUntrusted(process, 7, process.imageIdentity, true));
}

TEST_F(ModuleReputationPropertiesTest, WindowsExceptionsByOriginalNameSignerAndSignatureType)
{
    const ProcessInfo process = processAt(u"C:\\Tools\\tool.exe", PrefixedPath::Windows, 1);
    auto checks = properties("ReputationExceptions=Tool.EXE|\nReputationExceptionsSignerName=Maker Ltd\n"
                             "ReputationExceptionsSignatureTypeEnum=3\n");

    EXPECT_FALSE(checks.hasReputationException(process, 1));  // no record
    cache.metadata[digest(1)] = peMetadata(u"TOOL.exe");
    EXPECT_TRUE(checks.hasReputationException(process, 1));
    cache.metadata[digest(1)] = peMetadata(u"");  // the trailing bar gives no entry
    EXPECT_FALSE(checks.hasReputationException(process, 1));
    cache.metadata[digest(1)] = peMetadata(u"other.exe");
    EXPECT_FALSE(checks.hasReputationException(process, 1));
    cache.metadata[digest(1)] = peMetadata(std::nullopt);
    EXPECT_FALSE(checks.hasReputationException(process, 1));
    EXPECT_TRUE(log.contains("original file name not available for process \"tool.exe\""));

    cache.metadata[digest(1)] = peMetadata(u"other.exe", u"Maker Ltd");
    EXPECT_TRUE(checks.hasReputationException(process, 1));
    cache.metadata[digest(1)] = peMetadata(u"other.exe", u"maker ltd");
    EXPECT_FALSE(checks.hasReputationException(process, 1));

    da::ModuleMetadata signedBelow{utils::UniqueModuleIdentifier{}};
    signedBelow.signatureType = 2;
    cache.metadata[digest(1)] = std::make_shared<const da::ModuleMetadata>(signedBelow);
    EXPECT_TRUE(checks.hasReputationException(process, 1));
    signedBelow.signatureType = 3;
    cache.metadata[digest(1)] = std::make_shared<const da::ModuleMetadata>(signedBelow);
    EXPECT_FALSE(checks.hasReputationException(process, 1));  // and no PE metadata either
    EXPECT_TRUE(log.contains("PE metadata not available"));

    auto none = properties("");
    cache.metadata[digest(1)] = peMetadata(u"");
    EXPECT_FALSE(none.hasReputationException(process, 1));  // an empty setting gives no entry
}

TEST_F(ModuleReputationPropertiesTest, MacAndLinuxExceptions)
{
    const ProcessInfo mac = processAt(u"/Applications/App.app/Contents/MacOS/App", PrefixedPath::Osx, 4);
    const ProcessInfo linux = processAt(u"/usr/bin/tool", PrefixedPath::Linux, 5);
    ASSERT_GE(mac.imagePath.kind, 64u);
    ASSERT_LE(mac.imagePath.kind, 101u);
    ASSERT_GE(linux.imagePath.kind, 256u);
    ASSERT_LE(linux.imagePath.kind, 270u);

    auto open = properties("");
    cache.metadata[digest(4)] = machoMetadata(u"com.maker.app");
    EXPECT_FALSE(open.hasReputationException(mac, 2));  // no empty prefix that would match every id
    cache.metadata[digest(4)] = machoMetadata(std::nullopt);
    EXPECT_FALSE(open.hasReputationException(mac, 2));

    auto listed = properties("ReputationExceptionsMacOS=com.maker.app\nReputationExceptionsPrefixesMacOS=org.trusted.\n"
                             "ReputationExceptionsLinux=/usr/bin/tool|/opt/x\n");
    cache.metadata[digest(4)] = machoMetadata(u"com.maker.app");
    EXPECT_TRUE(listed.hasReputationException(mac, 2));
    cache.metadata[digest(4)] = machoMetadata(u"com.maker.app.helper");
    EXPECT_FALSE(listed.hasReputationException(mac, 2));
    cache.metadata[digest(4)] = machoMetadata(u"org.trusted.anything");
    EXPECT_TRUE(listed.hasReputationException(mac, 2));
    cache.metadata[digest(4)] = peMetadata(u"x");
    EXPECT_FALSE(listed.hasReputationException(mac, 2));
    EXPECT_TRUE(log.contains("Macho metadata not available"));

    EXPECT_TRUE(listed.hasReputationException(linux, 2));
    EXPECT_FALSE(open.hasReputationException(linux, 2));
    EXPECT_FALSE(listed.hasReputationException(processAt(u"/usr/bin/tool2", PrefixedPath::Linux, 5), 2));
}

// Empty pieces of a list setting would except every process: a trusted process would be killed.
TEST_F(ModuleReputationPropertiesTest, EmptyPiecesOfListSettingsExceptNothing)
{
    const ReputationSettings settings = load("ReputationExceptions=|a.exe||b.exe|\nReputationExceptionsSignerName=||\n"
                                             "ReputationExceptionsLinux=|/usr/bin/tool|\nReputationExceptionsMacOS=|\n"
                                             "ReputationExceptionsPrefixesMacOS=||org.trusted.|\n");
    EXPECT_EQ(settings.originalFileNames, (std::vector<std::u16string>{u"a.exe", u"b.exe"}));
    EXPECT_TRUE(settings.signerNames.empty());
    EXPECT_EQ(settings.linuxImagePaths.size(), 1u);
    EXPECT_EQ(settings.macSignatureIds, (std::vector<ReputationSettings::MacEntry>{{u"org.trusted.", true}}));

    const ModuleReputationProperties checks(log, &cache, settings);
    const ProcessInfo windows = processAt(u"C:\\Tools\\tool.exe", PrefixedPath::Windows, 1);
    const ProcessInfo mac = processAt(u"/Applications/App.app/Contents/MacOS/App", PrefixedPath::Osx, 4);
    const ProcessInfo linux = processAt(u"/usr/bin/other", PrefixedPath::Linux, 5);
    cache.metadata[digest(1)] = peMetadata(u"", u"");
    cache.metadata[digest(4)] = machoMetadata(u"com.maker.app");
    EXPECT_FALSE(checks.hasReputationException(windows, 1));
    EXPECT_FALSE(checks.hasReputationException(mac, 1));
    EXPECT_FALSE(checks.hasReputationException(linux, 1));
}

}  // namespace
