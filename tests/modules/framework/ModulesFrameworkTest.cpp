/*
 * Packs and catalogs module files into a temporary directory, lets the framework load them, and
 * judges the outcome by the reporter's lines, the module instances and what the exports return.
 * The packed files supply build, version and documents; the code that answers for the translator
 * is translatorEntry, registered in this process under the name "modres". Its dispatcher is
 * steered and observed through the g_ atomics: a test sets the status or the overlong flag before
 * a call and reads the replace counter and handle afterwards. Files must be packed before they are
 * catalogued, and catalogued before the framework loads them.
 */
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleFilesFixture.h"
#include "modules/exports/EdrServerModuleExports.h"
#include "modules/exports/TranslatorExports.h"
#include "modules/framework/KorvanModuleManager.h"
#include "platform/modules/CoreLibrary.h"
#include "platform/modules/InProcessModules.h"
#include "platform/modules/ModuleArguments.h"

namespace
{
namespace kmf = korvan_modules_framework;

constexpr char kExclusions[] = "<?xml version=\"1.0\"?><exclusions><exclusion guid=\"a\"/></exclusions>";
constexpr char kMitres[] = "<mitres><!-- kept --><mitre id=\"T1059\">Command</mitre></mitres>";

// A translator built into the test program, opened by the core like any code module.
std::atomic<int> g_replaceCalls{0};
// All bits set means that no hand-over has been seen. Zero cannot serve for that, because zero is
// what a new instance receives when it replaces nobody.
std::atomic<std::uint64_t> g_lastReplaced{~0ull};
std::atomic<std::uint32_t> g_textStatus{0};
// A translator that claims more text than it stored.
std::atomic<bool> g_textOverlong{false};

// Tells the argument receiver how many variadic values to fetch for a message. The count must
// exceed the highest index the dispatcher reads: 18017 reads index 3 and has 4 slots, 18014 reads
// index 2 and has 3, 60001 reads index 0 and has 1. A message whose case starts reading a further
// argument needs its count raised here too.
std::size_t translatorSlots(std::uint32_t message)
{
    return message == 18017 ? 4 : message == 18014 ? 3 : message == 60001 ? 1 : 0;
}

std::uint32_t translatorDispatch(std::uint32_t message, ...)
{
    VQ_RECEIVE_MODULE_ARGUMENTS(arguments, message, translatorSlots);
    switch (arguments.message())
    {
    case 18017: {
        // A text longer than the inline storage, so that the host's allocator is used and freed.
        auto* text = arguments.pointer<kmf::WideModuleString*>(3);
        // The answer encodes the arguments, so a test can tell that both arrived: text 7 with
        // language 1041 gives "Zażółć seven ja", any other text gives "other" and any other
        // language "en". The accented letters also exercise the conversion from UTF-16 to the
        // UTF-8 the tests compare with.
        const std::u16string value = u"Zażółć " + std::u16string(arguments.u32(0) == 7 ? u"seven" : u"other") + u" " +
                                     (arguments.u32(1) == 1041 ? u"ja" : u"en");
        // The memory comes from the allocator that travels with the string, so the side that frees
        // it later uses the matching one. The added unit holds the terminator: a text of 15 units
        // takes 16 * 2 = 32 bytes.
        auto* buffer = static_cast<char16_t*>(text->allocator->allocate((value.size() + 1) * sizeof(char16_t)));
        std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
        text->heapText = buffer;
        // Only the length is inflated; the capacity stays at the real size. A 15-unit text then
        // claims 15 + 1048576 = 1048591 units against a capacity of 15, a contradiction the reader
        // has to notice before it copies.
        text->length = g_textOverlong ? value.size() + (1u << 20) : value.size();
        text->capacity = value.size();
        // The text is complete by now whatever the status is, so when a test gets no text with a
        // failing status, the status alone was the reason.
        return g_textStatus.load();
    }
    // The name's text id is derived from the module number in slot 1, so module 59 gives 1059. The
    // result goes out through the pointer in slot 2, and the return value carries only the status.
    case 18014:
        *arguments.pointer<std::uint32_t*>(2) = 1000 + arguments.u32(1);
        return 0;
    case 60001:
        // The message by which a new instance learns whom it takes over from. Counting the calls
        // shows whether a hand-over happened at all, and the stored argument is the core handle of
        // the replaced instance, or 0 when there was none.
        ++g_replaceCalls;
        g_lastReplaced = arguments[0];
        return 0;
    case 60006:
        return 0;
    // A message this translator does not know gets a nonzero status, so an unexpected call does
    // not pass for a success.
    default:
        return 7000;
    }
}

// The dispatcher is handed out only for reason 0. Other reasons are answered with success and
// leave the interface untouched, since this module holds nothing per instance that would need
// setting up or freeing.
std::uint32_t translatorEntry(std::uint32_t reason, kmf::ModuleInterface* out, std::uint64_t, std::uint64_t,
                              kmf::ModuleCallback, std::uint64_t, std::uint64_t)
{
    if (reason == 0)
        out->dispatch = &translatorDispatch;
    return 0;
}

class ModulesFrameworkTest : public vqtest::ModuleFilesFixture
{
protected:
    void SetUp() override
    {
        // The registration is process-wide, so TearDown has to take it back, or the next test
        // would still find this translator.
        kmf::registerInProcessModule("modres", &translatorEntry);
        // The atomics outlive a test, so the values an earlier one left behind are cleared before
        // the counts are compared with exact numbers.
        g_replaceCalls = 0;
        g_lastReplaced = ~0ull;
        g_textStatus = 0;
    }
    // This override hides the fixture's own TearDown, so it has to call it: that call takes the
    // test's framework out of the global message handler.
    void TearDown() override
    {
        kmf::unregisterInProcessModule("modres");
        ModuleFilesFixture::TearDown();
    }
};

TEST_F(ModulesFrameworkTest, OnlyTheDataModuleInstalledServesItsDocumentsWhileTheMissingModulesAreReported)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    // Documents 4 and 7 are well formed, 8 breaks off inside a tag and 9 has no bytes. Number 5 is
    // left out on purpose, so that the loop further down can ask for a document the module does
    // not hold.
    const auto data = packModule("modedr", 1234, "2.5", {{4, kExclusions}, {7, kMitres}, {8, "<broken"}, {9, ""}});
    trust({core, data});
    auto framework =
        makeFramework(korvan_modules_framework::KorvanModulesFramework::applicationModuleIds(false, false));

    // The loader comes first although it is not among the requested ids; the other names follow
    // the id order 40, 18, 59.
    EXPECT_EQ(framework->moduleNames(), "loader,tamsel2_taliso,translator,edrserver");
    // Modules that are not installed are said once, below the error level: nothing is broken.
    const std::string absent = "Warning: Korvan Modules: not installed, so what they serve is off: tamsel2_taliso, "
                               "translator";
    // Counts lines equal to the whole message, so a line that named other modules would not be
    // counted. Each call also goes through all lines reported so far again and checks that they
    // stay below the error level.
    auto absentLines = [&] {
        int count = 0;
        for (const auto& [level, text] : reporter.lines())
        {
            EXPECT_LT(level, Error) << text;
            count += text == absent && level == Info ? 1 : 0;
        }
        return count;
    };
    // Loading succeeds with two modules missing, because a module that is not installed does not
    // count as a failure.
    EXPECT_TRUE(framework->loadModules());
    EXPECT_TRUE(reporter.contains("Korvan Modules: loaded module loader (1.0.0 build 3)"));
    EXPECT_EQ(absentLines(), 1);
    EXPECT_TRUE(reporter.contains("Korvan Modules: edrserver will be lazy loaded"));
    // A managed module that is not installed still has a manager, just without an instance. A
    // number the framework does not manage has no manager at all, as the check of 12345 near the
    // end shows.
    EXPECT_EQ(framework->findModule(40)->instance(), nullptr);
    // A reload (the updater's) and the about view's status do not say it again.
    EXPECT_TRUE(framework->loadModules());
    std::vector<std::string> reported;
    // The visitor is called for edrserver alone: the lazy module is visited although nothing uses
    // it yet, and the two missing modules are passed over.
    framework->status([&](std::string_view name, auto&) { reported.emplace_back(name); });
    EXPECT_EQ(reported, std::vector<std::string>{"edrserver"});
    EXPECT_EQ(absentLines(), 1);

    {
        korvan_modules_framework::EdrServerModuleExports exports(*framework);
        ASSERT_TRUE(exports.isLoaded());
        EXPECT_EQ(exports.moduleBuild(), 1234u);

        pugi::xml_document document;
        ASSERT_TRUE(exports.loadDocument(document, 4));
        EXPECT_STREQ(document.first_child().name(), "exclusions");
        EXPECT_STREQ(document.child("exclusions").child("exclusion").attribute("guid").value(), "a");
        ASSERT_TRUE(exports.loadDocument(document, 7));
        // pugixml drops comments unless it is told to parse them, so finding the comment as the
        // first child shows that loadDocument asks for them.
        EXPECT_EQ(document.child("mitres").first_child().type(), pugi::node_comment);

        struct Case
        {
            std::uint32_t id;
            const char* why;
        };
        // The same document object goes through all three failures and starts out holding document
        // 7. It must be empty after each one, or a caller that overlooks the false result would go
        // on with the previous content.
        for (const Case& c : {Case{8, "does not parse"}, Case{9, "is empty"}, Case{5, "is not in the module"}})
        {
            EXPECT_FALSE(exports.loadDocument(document, c.id)) << c.why;
            EXPECT_FALSE(document.first_child()) << c.why;
        }
    }
    // The lazy module lives as long as its exports; the next one opens it again.
    EXPECT_EQ(framework->findModule(59) != nullptr, true);
    const auto manager = framework->findModule(59);
    {
        korvan_modules_framework::EdrServerModuleExports again(*framework);
        EXPECT_TRUE(again.isLoaded());
    }
    // The manager was fetched before the exports existed and outlives them. Its instance is gone
    // again, which shows that the exports' scope decides how long a lazy module stays open.
    EXPECT_EQ(manager->instance(), nullptr);
    EXPECT_EQ(framework->findModule(12345), nullptr);
    EXPECT_TRUE(framework->unloadModules());
}

TEST_F(ModulesFrameworkTest, ModuleFilesThatAreNotTrustedAreNeverUsed)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    const auto data = packModule("modedr", 5, "2.5", {{4, kExclusions}});

    // The trusted list says which files get a catalog for the case. The two flags say whether the
    // data file is altered after that and whether the core is expected to load.
    struct Case
    {
        const char* why;
        std::vector<std::filesystem::path> trusted;
        bool changeDataAfterwards;
        bool coreLoads;
    };
    const Case cases[] = {
        {"no catalog lists the data module", {core}, false, true},
        {"the data module changed after it was listed", {core, data}, true, true},
        {"no catalog lists the core", {data}, false, false},
    };
    // Cataloguing a file only adds a catalog, so those of the previous case have to go first;
    // otherwise they would still vouch for a file the case wants unlisted.
    const auto removeCatalogs = [&] {
        for (const auto& file : {core, data})
            std::filesystem::remove(kmf::SignedModuleVerifier::catalogOf(file));
    };
    for (const Case& c : cases)
    {
        reporter.clear();
        removeCatalogs();
        trust(c.trusted);
        if (c.changeDataAfterwards)
        {
            // Opening for both reading and writing keeps the rest of the file, so one byte changes
            // in place and the size stays the same. The catalog is still there but now lists a
            // digest the file no longer has.
            std::fstream file(data, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(0);
            file.put('\x01');
        }
        auto framework = makeFramework({59});
        // The result follows the core alone. The data module is lazy, so its refusal shows only
        // when the exports try to open it, and loadModules still returns true in the first two
        // cases.
        EXPECT_EQ(framework->loadModules(), c.coreLoads) << c.why;
        EXPECT_EQ(reporter.contains("Korvan Modules: failed loading module loader"), !c.coreLoads) << c.why;
        korvan_modules_framework::EdrServerModuleExports exports(*framework);
        EXPECT_FALSE(exports.isLoaded()) << c.why;
        pugi::xml_document document;
        EXPECT_FALSE(exports.loadDocument(document, 4)) << c.why;
        // Packs the data file anew after the case that altered it, so the next one starts from
        // intact bytes. Its catalog is made again at the top of the loop.
        packModule("modedr", 5, "2.5", {{4, kExclusions}});
    }

    // Without catalogs nothing is trusted either.
    removeCatalogs();
    auto framework = makeFramework({59});
    EXPECT_FALSE(framework->loadModules());
}

TEST_F(ModulesFrameworkTest, CodeModuleTextsAndTheHandOverBetweenInstances)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    const auto translator = packModule("modres", 40, "7.1");
    trust({core, translator});
    auto framework = makeFramework({18});

    ASSERT_TRUE(framework->loadModules());
    EXPECT_TRUE(reporter.contains("Korvan Modules: loaded module translator (7.1 build 40)"));
    // The first instance gets the hand-over message too, with handle 0 because nobody ran before
    // it.
    EXPECT_EQ(g_replaceCalls.load(), 1);
    EXPECT_EQ(g_lastReplaced.load(), 0u);
    {
        korvan_modules_framework::TranslatorExports exports(*framework);
        EXPECT_EQ(exports.getText(7, 1041), std::optional<std::string>("Zażółć seven ja"));
        EXPECT_EQ(exports.moduleNameTextId(59), std::optional<std::uint32_t>(1059));
        // These two values mark the edge: with status 2999 the text still counts, with 3000 it is
        // dropped although the dispatcher filled it in just the same.
        g_textStatus = 2999;
        EXPECT_EQ(exports.getText(8, 1033), std::optional<std::string>("Zażółć other en"));
        g_textStatus = 3000;
        EXPECT_EQ(exports.getText(8, 1033), std::nullopt);
        // A length past the text's storage is no text, and nothing is read beyond that storage.
        g_textStatus = 0;
        g_textOverlong = true;
        EXPECT_EQ(exports.getText(8, 1033), std::nullopt);
        g_textOverlong = false;
    }

    // Unchanged files: the running instance is kept, no hand-over.
    std::vector<std::string> reported;
    framework->status([&](std::string_view name, korvan_modules_framework::ScopedModuleHandleLocked& module) {
        reported.emplace_back(name);
        EXPECT_NE(module.instance(), nullptr);
    });
    EXPECT_EQ(reported, std::vector<std::string>{"translator"});
    EXPECT_EQ(g_replaceCalls.load(), 1);

    // A newer build on disk replaces the running instance, which learns whom it replaced.
    const auto running = framework->findModule(18)->instance()->coreHandle();
    const auto newer = packModule("modres", 41, "7.2");
    trust({core, translator, newer});
    // Asking for the status is enough to swap in the newer build; no loadModules call is needed,
    // and an empty visitor is allowed. The handle compared below was read before this call, while
    // build 40 was still running.
    framework->status({});
    EXPECT_EQ(g_replaceCalls.load(), 2);
    EXPECT_EQ(g_lastReplaced.load(), running);
    EXPECT_EQ(framework->findModule(18)->instance()->build(), 41u);

    // Loading again unloads everything first: the new instance replaces nothing.
    ASSERT_TRUE(framework->loadModules());
    EXPECT_EQ(g_replaceCalls.load(), 3);
    EXPECT_EQ(g_lastReplaced.load(), 0u);
}

// A build an earlier server's updater installed, with a detached signature and no catalog, would be refused and
// keep its module from loading: it is set aside and the newest build with a catalog loads.
TEST_F(ModulesFrameworkTest, ABuildWithADetachedSignatureIsSetAsideForTheNewestWithACatalog)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    const auto shipped = packModule("modres", 40, "7.1");
    trust({core, shipped});
    const auto updated = packModule("modres", 41, "7.2");
    std::ofstream(updated.string() + ".p7s", std::ios::binary) << "an old detached signature";
    // A build with both keeps its place: its catalog decides.
    const auto both = packModule("modedr", 5, "2.0");
    trust({both});
    std::ofstream(both.string() + ".p7s", std::ios::binary) << "an old detached signature";

    auto framework = makeFramework({18});
    ASSERT_TRUE(framework->loadModules());
    ASSERT_NE(framework->findModule(18)->instance(), nullptr);
    EXPECT_EQ(framework->findModule(18)->instance()->build(), 40u);
    EXPECT_FALSE(std::filesystem::exists(updated.parent_path()));
    // The whole build directory is renamed, so the module file keeps its name inside it. With the
    // suffix the directory name is no longer a plain build number, and build 40 is what loads.
    EXPECT_TRUE(std::filesystem::exists(updated.parent_path().string() + ".detached-signature/modres.dll"));
    EXPECT_TRUE(std::filesystem::exists(both));
    EXPECT_TRUE(reporter.contains("Warning: Korvan Modules: " + updated.parent_path().string() +
                                  " was installed with a detached signature, which this server no longer trusts: set "
                                  "aside as " +
                                  updated.parent_path().string() +
                                  ".detached-signature; the update installs the build again with its catalog"));
}

TEST_F(ModulesFrameworkTest, WithoutTheTranslatorNoTextComesBack)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    trust({core});
    auto framework = makeFramework({18});
    EXPECT_TRUE(framework->loadModules()) << "a module that is not installed is no failure";
    EXPECT_TRUE(reporter.contains("Warning: Korvan Modules: not installed, so what they serve is off: translator"));
    korvan_modules_framework::TranslatorExports exports(*framework);
    EXPECT_EQ(exports.getText(7, 1033), std::nullopt);
}

TEST_F(ModulesFrameworkTest, StaticModulesAreCopiedIntoTheModulesDirectory)
{
    // The shipped files as the build packs them, with the catalogs the build writes beside them.
    auto framework = std::make_shared<korvan_modules_framework::KorvanModulesFramework>(
        reporter, modulesDir(), std::filesystem::path(VQ_BINARY_DIR "/modules/static"), std::vector<std::uint32_t>{59},
        moduleVerifier());
    kmf::swapMessageHandler(framework);
    // The line is there before loadModules has run, so the copying is part of constructing the
    // framework.
    EXPECT_TRUE(reporter.contains("Modules successfully copied"));
    // Appending an empty component gives the path a trailing separator. Path comparison goes by
    // component, so the same directory without the separator would not be equal.
    EXPECT_EQ(framework->modulesPath(), modulesDir() / "");
    ASSERT_TRUE(framework->loadModules());

    korvan_modules_framework::EdrServerModuleExports exports(*framework);
    ASSERT_TRUE(exports.isLoaded());
    struct Case
    {
        std::uint32_t id;
        const char* root;
    };
    const Case cases[] = {
        {1, "rules"}, {2, "rules"},  {3, "rules"},           {4, "exclusions"}, {5, "ruletranslations"},
        {6, "tags"},  {7, "mitres"}, {8, "tagstranslations"}};
    for (const Case& c : cases)
    {
        pugi::xml_document document;
        ASSERT_TRUE(exports.loadDocument(document, c.id)) << c.id;
        EXPECT_STREQ(document.document_element().name(), c.root) << c.id;
        // The shipped documents consist of a bare root element, so the root's name is what tells
        // them apart, and content under it would be a surprise.
        EXPECT_FALSE(document.document_element().first_child()) << c.id;
    }
}

TEST_F(ModulesFrameworkTest, UnloadingFreesTheCoreAndAMissingStaticFolderIsOnlyReported)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    trust({core});
    // The count covers the whole process, so the checks compare with the value at the start rather
    // than with fixed numbers.
    const std::size_t before = modcore::loadedCoreLibraryCount();
    {
        auto framework = makeFramework({59}, m_temp.path() / "no-such-folder");
        EXPECT_TRUE(reporter.contains("Failed copying static modules"));
        ASSERT_TRUE(framework->loadModules());
        EXPECT_EQ(modcore::loadedCoreLibraryCount(), before + 1);
        // Loading again replaces the core rather than adding one.
        ASSERT_TRUE(framework->loadModules());
        EXPECT_EQ(modcore::loadedCoreLibraryCount(), before + 1);
        EXPECT_TRUE(framework->unloadModules());
        EXPECT_EQ(modcore::loadedCoreLibraryCount(), before);
        // After unloading there is no core to borrow, yet the same framework object can load
        // again, which the next line relies on.
        EXPECT_FALSE(framework->acquireCore());
        ASSERT_TRUE(framework->loadModules());
        // The message handler shares ownership of the framework. Without this release the object
        // would survive the block with its core loaded, and the last count would be before + 1.
        kmf::swapMessageHandler(nullptr);
    }
    // The last owner's destruction frees the core it held.
    EXPECT_EQ(modcore::loadedCoreLibraryCount(), before);
}

// Module 59 drops out only when both flags are set; with one of them it stays. The order is
// compared as well, since the vectors must match element by element.
TEST(ModulesFrameworkIds, CloudServersWithMigratedDataDoNotManageTheDataModule)
{
    EXPECT_EQ(korvan_modules_framework::KorvanModulesFramework::applicationModuleIds(true, true),
              (std::vector<std::uint32_t>{40, 18}));
    EXPECT_EQ(korvan_modules_framework::KorvanModulesFramework::applicationModuleIds(true, false),
              (std::vector<std::uint32_t>{40, 18, 59}));
    EXPECT_EQ(korvan_modules_framework::KorvanModulesFramework::applicationModuleIds(false, true),
              (std::vector<std::uint32_t>{40, 18, 59}));
}

}  // namespace
