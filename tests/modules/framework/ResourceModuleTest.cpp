/*
 * Packs the built shared object and its text container into a modres file, loads it through the
 * framework, and questions it at three levels: through TranslatorExports, through the core's lend
 * and release calls, and by sending messages straight to an instance's dispatcher. The tests
 * depend on the build having produced both files under the resmod directory. Each one packs and
 * catalogs first and loads afterwards, because the loader accepts nothing that is not listed. The
 * replacement test also relies on two builds lying side by side, with the switch happening when
 * the status is asked for.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleFilesFixture.h"
#include "modules/exports/TranslatorExports.h"
#include "modules/framework/KorvanModuleManager.h"
#include "platform/modules/HostServices.h"
#include "platform/modules/ModuleArguments.h"

// The resource module as the server runs it: its own shared object inside a verified module file, loaded by the
// framework core, its texts read from the container in the same file.
namespace
{
namespace kmf = korvan_modules_framework;

const std::filesystem::path kSharedObject = std::filesystem::path(VQ_BINARY_DIR) / "resmod" / "resmod.so";
const std::filesystem::path kContainer = std::filesystem::path(VQ_BINARY_DIR) / "resmod" / "resmod.rsrc";
constexpr std::uint32_t kCodeResource = kmf::module_resource::kSharedObject;
constexpr std::uint32_t kTextsResource = kmf::module_resource::kTextContainer;

class ResourceModuleTest : public vqtest::ModuleFilesFixture
{
protected:
    // Packs modres from the built shared object and a container (the built one unless given).
    std::filesystem::path packResourceModule(std::uint32_t build, const std::filesystem::path& container = kContainer)
    {
        // Calls the packer directly because packModule takes document texts and writes them to
        // files itself, while both resources here already exist as files. The container is a
        // parameter so that a test can put in a damaged one.
        const std::filesystem::path file = modulesDir() / "modres" / std::to_string(build) / "modres.dll";
        run(packer() + " pack --build " + std::to_string(build) + " --version 2.0 --resource " +
            std::to_string(kCodeResource) + "=" + quoted(kSharedObject.string()) + " --resource " +
            std::to_string(kTextsResource) + "=" + quoted(container.string()) + " " + quoted(file.string()));
        return file;
    }

    std::filesystem::path core() { return packModule("modcore", 3, "1.0.0"); }
};

TEST_F(ResourceModuleTest, TheTranslatorCallsAnswerWithTheModulesTexts)
{
    trust({core(), packResourceModule(1)});
    auto framework = makeFramework({18});
    ASSERT_TRUE(framework->loadModules());

    kmf::TranslatorExports exports(*framework);
    const auto coreName = exports.moduleNameTextId(1);
    // The upper 16 bits of the text ids used here, 0x1E00 and 0x2000, are the same numbers under
    // which the next test borrows whole blocks.
    ASSERT_EQ(coreName, std::optional<std::uint32_t>(0x1E000001u));
    EXPECT_EQ(exports.moduleNameTextId(12), std::nullopt) << "a module number without a name";
    EXPECT_EQ(exports.getText(*coreName, 1033), std::optional<std::string>("Module framework core"));
    EXPECT_EQ(exports.getText(*coreName, 1031), std::optional<std::string>("Kern des Modulsystems"));
    EXPECT_EQ(exports.getText(0x1E000014, 1031), std::optional<std::string>("Übersetzungstabellen"));
    // Language 1031 gives an English sentence here, unlike the two German answers above, so a
    // caller cannot take the requested language for that of the answer.
    EXPECT_EQ(exports.getText(0x20000004, 1031),
              std::optional<std::string>("All texts of this module are maintained by the Sentivar team."));
    EXPECT_EQ(exports.getText(0x20000099, 1033), std::nullopt);
}

TEST_F(ResourceModuleTest, BlockLoansWriteOnlyTheStatedSizeWord)
{
    trust({core(), packResourceModule(1)});
    auto framework = makeFramework({18});
    ASSERT_TRUE(framework->loadModules());
    const auto instance = framework->findModule(18)->instance();
    ASSERT_NE(instance, nullptr);

    // The output word sits between two filled neighbours, so a core that wrote more than eight
    // bytes through the pointer, or wrote ahead of it, would change a pattern.
    struct Guarded
    {
        std::uint64_t before = 0xA5A5A5A5A5A5A5A5ull;
        std::uint64_t size = 0;
        std::uint64_t after = 0x5A5A5A5A5A5A5A5Aull;
    } guarded;
    const std::uint8_t* block = nullptr;
    ASSERT_EQ(instance->core()->call(kmf::core_message::kLendResource, {instance->coreHandle(), 1031, 0x2000,
                                                                        kmf::slot(&block), kmf::slot(&guarded.size)}),
              0u);
    ASSERT_NE(block, nullptr);
    // A block begins with its own size in four bytes. They are copied out rather than read through
    // a cast pointer, which avoids assumptions about alignment, and must agree with the size the
    // core reported separately.
    std::uint32_t stated = 0;
    std::memcpy(&stated, block, sizeof(stated));
    EXPECT_EQ(guarded.size, stated);
    EXPECT_EQ(guarded.before, 0xA5A5A5A5A5A5A5A5ull);
    EXPECT_EQ(guarded.after, 0x5A5A5A5A5A5A5A5Aull);
    // Lending passes the address of the pointer so that the core can fill it in; releasing passes
    // the pointer itself. Each successful loan in this test is given back with the handle it was
    // taken with.
    EXPECT_EQ(instance->core()->call(kmf::core_message::kReleaseResource, {instance->coreHandle(), kmf::slot(block)}),
              0u);

    // The resource module's own form: no size word at all.
    const std::uint8_t* again = nullptr;
    EXPECT_EQ(instance->core()->call(kmf::core_message::kLendResource,
                                     {instance->coreHandle(), 1033, 0x1E00, kmf::slot(&again), 0}),
              0u);
    EXPECT_NE(again, nullptr);
    instance->core()->call(kmf::core_message::kReleaseResource, {instance->coreHandle(), kmf::slot(again)});
    // An unknown block number is answered with a status rather than an empty loan, so there is
    // nothing to release after this call.
    EXPECT_EQ(instance->core()->call(kmf::core_message::kLendResource,
                                     {instance->coreHandle(), 1033, 0x7700, kmf::slot(&again), 0}),
              kmf::status::kFileNotFound);
}

TEST_F(ResourceModuleTest, AContainerWithABrokenChecksumIsNotLoaded)
{
    std::ifstream source(kContainer, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    // A container that could not be opened would read as empty, so this catches a missing build
    // product and also keeps the index below in range.
    ASSERT_GT(bytes.size(), 200u);
    // The byte is changed before packing and cataloguing, so the catalog lists the damaged file
    // and its signature check passes. That leaves the container's own checksum as the reason for
    // the refusal.
    bytes[bytes.size() - 3] ^= 0x01;
    const auto damaged = m_temp.path() / "damaged.rsrc";
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    trust({core(), packResourceModule(1, damaged)});
    auto framework = makeFramework({18});
    // The result is deliberately not checked; what matters is that no text comes out afterwards.
    framework->loadModules();
    kmf::TranslatorExports exports(*framework);
    EXPECT_EQ(exports.getText(0x1E000001, 1033), std::nullopt);
}

TEST_F(ResourceModuleTest, ANewerBuildTakesTheLanguageOfTheInstanceItReplaces)
{
    const auto coreFile = core();
    const auto first = packResourceModule(1);
    trust({coreFile, first});
    auto framework = makeFramework({18});
    ASSERT_TRUE(framework->loadModules());
    const auto running = framework->findModule(18)->instance();
    // Sets a language that a fresh instance would not be expected to have by itself, so finding
    // 1036 again in the replacement shows that it was taken over.
    ASSERT_EQ(kmf::callModule(running->dispatch(), 18000, {1036}), 0u);

    // While a newer build is installed, the running instance no longer reads blocks it has not cached.
    trust({coreFile, first, packResourceModule(2)});
    std::uint32_t textId = 0;
    // The old instance can still work out the id of a name, but the text behind it needs a block
    // it has not read yet, so the text request below ends with status 18008.
    ASSERT_EQ(kmf::callModule(running->dispatch(), 18014, {9, 18, kmf::slot(&textId)}), 0u);
    kmf::WideModuleString text;
    // The module allocates through the allocator in the string, so it has to be set before the
    // string is passed in.
    text.allocator = &kmf::hostAllocator();
    EXPECT_EQ(kmf::callModule(running->dispatch(), 18017, {textId, 1033, 1, kmf::slot(&text)}), 18008u);

    // Here the switch to build 2 happens. Until this call the older instance kept running,
    // although the newer file was already installed and listed.
    framework->status({});
    const auto replacement = framework->findModule(18)->instance();
    ASSERT_EQ(replacement->build(), 2u);
    std::uint16_t language = 0;
    EXPECT_EQ(kmf::callModule(replacement->dispatch(), 18015, {kmf::slot(&language), 0, 0}), 0u);
    EXPECT_EQ(language, 1036);
    kmf::TranslatorExports exports(*framework);
    // The id obtained from the old instance is still good in the new one, which can read the block
    // its predecessor refused.
    EXPECT_EQ(exports.getText(textId, 0), std::optional<std::string>("Text resources"));
}
}  // namespace
