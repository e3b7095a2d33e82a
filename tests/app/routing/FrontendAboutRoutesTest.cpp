// The about view as the console asks for it: the versions of the framework's modules, named in the caller's
// language by the resource module, over 127.0.0.1 through the login gate.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/framework/KorvanModulesFramework.h"
#include "modules/framework/ProcessFramework.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "platform/modules/InProcessModules.h"
#include "platform/modules/ModuleArguments.h"
#include "support/ModuleCatalogs.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/app/routing/FrontendOfflineRoutesFixture.h"
#include "tests/support/RealTime.h"

namespace
{
namespace kmf = korvan_modules_framework;

// The resource module's answers: the display names it has, and whether every module gets the same name.
std::atomic<bool> g_aboutSameNames{false};

std::size_t aboutTranslatorSlots(std::uint32_t message)
{
    return message == 18017 ? 4 : message == 18014 ? 3 : message == 60001 ? 1 : 0;
}

std::u16string aboutDisplayName(std::uint32_t textId, std::uint32_t locale)
{
    if (g_aboutSameNames)
        return u"Module";
    // Text ids are 1000 and the module's id; the resource module has no Japanese name for itself.
    if (textId == 1018)
        return locale == 1033 ? u"Resource module" : u"";
    if (textId == 1059)
        return locale == 1033 ? u"EDR data" : locale == 1041 ? u"EDRデータ" : u"";
    return u"";
}

std::uint32_t aboutTranslatorDispatch(std::uint32_t message, ...)
{
    VQ_RECEIVE_MODULE_ARGUMENTS(arguments, message, aboutTranslatorSlots);
    switch (arguments.message())
    {
    case 18017: {
        const std::u16string value = aboutDisplayName(arguments.u32(0), arguments.u32(1));
        if (value.empty())
            return 3000;
        // Short texts in the string's own storage, longer ones in memory of the host's allocator.
        auto* text = arguments.pointer<kmf::WideModuleString*>(3);
        const std::size_t bytes = (value.size() + 1) * sizeof(char16_t);
        if (value.size() <= kmf::WideModuleString::kInlineCapacity)
        {
            std::memcpy(text->inlineText, value.c_str(), bytes);
        }
        else
        {
            auto* buffer = static_cast<char16_t*>(text->allocator->allocate(bytes));
            std::memcpy(buffer, value.c_str(), bytes);
            text->heapText = buffer;
            text->capacity = value.size();
        }
        text->length = value.size();
        return 0;
    }
    case 18014:
        *arguments.pointer<std::uint32_t*>(2) = 1000 + arguments.u32(1);
        return 0;
    case 60001:
    case 60006:
        return 0;
    default:
        return 7000;
    }
}

std::uint32_t aboutTranslatorEntry(std::uint32_t reason, kmf::ModuleInterface* out, std::uint64_t, std::uint64_t,
                                   kmf::ModuleCallback, std::uint64_t, std::uint64_t)
{
    if (reason == 0)
        out->dispatch = &aboutTranslatorDispatch;
    return 0;
}

std::string aboutWithoutLineBreaks(std::string text)
{
    std::erase(text, '\n');
    std::erase(text, '\r');
    return text;
}

class FrontendAboutRoutes : public frontendtest::FrontendOfflineRoutesFixture
{
protected:
    FrontendAboutRoutes() { kmf::registerInProcessModule("modres", &aboutTranslatorEntry); }

    ~FrontendAboutRoutes() override
    {
        kmf::swapMessageHandler(nullptr);
        kmf::unregisterInProcessModule("modres");
    }

    // The modules directory as a server has it: the core, the resource module and the data module, with the
    // catalogs that trust the files named.
    std::filesystem::path pack(const std::string& name, std::uint32_t build, const std::string& version)
    {
        const std::filesystem::path file = dir.path() / "modules" / name / std::to_string(build) / (name + ".dll");
        run(packer() + " pack --build " + std::to_string(build) + " --version '" + version + "' '" + file.string() +
            "'");
        return file;
    }
    static void trust(const std::vector<std::filesystem::path>& files)
    {
        ASSERT_TRUE(vqtest::catalogModuleFiles(files));
    }

    // The handler's framework with the resource module (18) and the data module (59), loaded.
    void bindFramework()
    {
        framework = std::make_shared<korvan_modules_framework::KorvanModulesFramework>(
            reporter, dir.path() / "modules", std::nullopt, std::vector<std::uint32_t>{18, 59},
            std::make_shared<kmf::SignedModuleVerifier>(vqtest::buildModuleRoots(), reporter, vqtest::realTime()));
        kmf::swapMessageHandler(framework);
        framework->loadModules();
        web::FrontendConsoleServices services = baseServices();
        services.modules = framework.get();
        rebind(services);
    }

    std::string about(const char* user = webtest::aliceUuid)
    {
        const httptest::RawReply reply = send("GET", "/FRONTEND/ABOUT", "", user);
        EXPECT_EQ(reply.status(), 200);
        EXPECT_EQ(reply.header("Content-Type"), std::optional<std::string>("application/json"));
        return aboutWithoutLineBreaks(reply.body());
    }

    static std::string packer() { return std::string("/usr/bin/python3 ") + VQ_SOURCE_DIR + "/scripts/pack-module"; }
    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    vqtest::TempDir dir{"vq-about-modules"};
    vqtest::RecordingReporter reporter;
    std::shared_ptr<korvan_modules_framework::KorvanModulesFramework> framework;
};

TEST_F(FrontendAboutRoutes, ModulesAreNamedInTheCallersLanguageWhereTheResourceModuleCan)
{
    g_aboutSameNames = false;
    trust({pack("modcore", 3, "1.0.0"), pack("modres", 40, "7.1"), pack("modedr", 5, "2.5.1")});
    bindFramework();

    struct Case
    {
        std::int32_t language;
        const char* expected;
    };
    const Case cases[] = {
        {0, R"({"Resource module": "7.1","EDR data": "2.5.1"})"},
        // Japanese: the data module has a name, the resource module keeps its own.
        {3, R"({"translator": "7.1","EDRデータ": "2.5.1"})"},
        // A language the resource module has no texts in, and an index outside the table.
        {4, R"({"translator": "7.1","edrserver": "2.5.1"})"},
        {17, R"({"translator": "7.1","edrserver": "2.5.1"})"},
    };
    for (const Case& c : cases)
    {
        world.profiles.language = c.language;
        EXPECT_EQ(about(), c.expected) << c.language;
    }
    // The route needs no right of its own, only a login.
    EXPECT_EQ(about(webtest::bobUuid), R"({"translator": "7.1","edrserver": "2.5.1"})");
    EXPECT_EQ(send("GET", "/FRONTEND/ABOUT", "", nullptr).status(), 401);
}

TEST_F(FrontendAboutRoutes, ModulesOfTheSameDisplayNameAreBothListed)
{
    g_aboutSameNames = true;
    trust({pack("modcore", 3, "1.0.0"), pack("modres", 40, "7.1"), pack("modedr", 5, "2.5.1")});
    bindFramework();
    world.profiles.language = 0;
    EXPECT_EQ(about(), R"({"Module": "7.1","Module": "2.5.1"})");
    g_aboutSameNames = false;
}

TEST_F(FrontendAboutRoutes, ModulesThatDoNotLoadAreLeftOut)
{
    // The data module is not trusted: only the resource module answers. Without the core nothing does.
    const auto core = pack("modcore", 3, "1.0.0");
    pack("modedr", 5, "2.5.1");
    trust({core, pack("modres", 40, "7.1")});
    bindFramework();
    world.profiles.language = 0;
    EXPECT_EQ(about(), R"({"Resource module": "7.1"})");
    EXPECT_TRUE(reporter.contains("The modules were not loaded\n"));

    std::filesystem::remove(core);
    bindFramework();
    EXPECT_EQ(about(), "{}");
}

TEST_F(FrontendAboutRoutes, TheResourceModuleBuiltWithTheServerNamesTheModules)
{
    // The resource module as the build ships it: its shared object and its text container in one module file.
    const std::filesystem::path file = dir.path() / "modules" / "modres" / "2" / "modres.dll";
    run(packer() + " pack --build 2 --version 2.0 --resource " + std::to_string(kmf::module_resource::kSharedObject) +
        "='" + VQ_BINARY_DIR + "/resmod/resmod.so' --resource " + std::to_string(kmf::module_resource::kTextContainer) +
        "='" + VQ_BINARY_DIR + "/resmod/resmod.rsrc' '" + file.string() + "'");
    trust({pack("modcore", 3, "1.0.0"), file, pack("modedr", 5, "2.5.1")});
    bindFramework();
    world.profiles.language = 0;
    EXPECT_EQ(about(), R"({"Text resources": "2.0","Endpoint detection data": "2.5.1"})");
    world.profiles.language = 1;
    EXPECT_EQ(about(), R"({"Zasoby tekstowe": "2.0","Dane wykrywania w punktach końcowych": "2.5.1"})");
}

TEST_F(FrontendAboutRoutes, WithoutAFrameworkTheListIsEmpty)
{
    EXPECT_EQ(about(), "{}");
}

}  // namespace
