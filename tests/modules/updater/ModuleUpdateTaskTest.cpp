#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/SystemTimeSource.h"
#include "modules/framework/KorvanModulesFramework.h"
#include "modules/framework/ModuleFilesFixture.h"
#include "modules/updater/ModuleUpdateTask.h"
#include "modules/updater/UpdaterSession.h"
#include "platform/modules/ModuleText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{
using namespace updater;

std::string text(const char16_t* value)
{
    return std::string(value, value + std::char_traits<char16_t>::length(value));
}

// A framework that only counts what the task asks of it.
class CountingFramework : public korvan_modules_framework::IKorvanModulesFramework
{
public:
    explicit CountingFramework(std::filesystem::path modules) : m_modules(std::move(modules)) {}
    korvan_modules_framework::CoreAccess acquireCore() override { return {}; }
    void releaseCore(const korvan_modules_framework::CoreAccess&) override {}
    const std::filesystem::path& modulesPath() const override { return m_modules; }
    std::string_view moduleNames() const override { return "loader,translator,edrserver"; }
    bool loadModules() override
    {
        ++loads;
        return true;
    }
    bool unloadModules() override { return true; }
    void status(const StatusCallback&) override {}
    std::shared_ptr<korvan_modules_framework::KorvanModuleManager> findModule(std::uint32_t) override
    {
        return nullptr;
    }
    bool verifyModuleFile(const std::filesystem::path&, std::uint32_t) const override { return false; }
    korvan_modules_framework::IModuleFileVerifierPtr moduleVerifier() const override { return nullptr; }

    int loads = 0;

private:
    std::filesystem::path m_modules;
};

// An engine whose run answers what the test says, and that tells the host what a real one tells it.
class ScriptedEngine : public IUpdaterEngine
{
public:
    std::unique_ptr<UpdaterSession> createSession(const std::filesystem::path& downloadFolder,
                                                  const std::filesystem::path& modulesFolder,
                                                  const std::string& productVersion, const std::string& productCode,
                                                  utils::ITimeSource& time) override
    {
        if (!createSessions)
            return nullptr;
        productCodeSeen = productCode;
        return updater::createSession(downloadFolder, modulesFolder, productVersion, productCode, time);
    }
    std::uint32_t run(UpdaterSession& session, const UpdaterEngineOptions& options, std::uint32_t& flags) override
    {
        ++runs;
        optionStoreSeen = text(options.optionStore);
        session.lastFailure = failure;
        session.lastRunRefused = refused;
        session.setAside = setAside;
        session.restored = restored;
        session.leftovers = leftovers;
        flags = resultFlags;
        return outcome;
    }
    std::uint32_t cleanModules(UpdaterSession&, const UpdaterEngineOptions&) override
    {
        ++cleans;
        return 0;
    }

    bool createSessions = true;
    std::uint32_t outcome = 0;
    std::uint32_t resultFlags = 0;
    std::string failure;
    bool refused = false;
    std::vector<std::string> setAside;
    std::vector<std::string> restored;
    std::vector<std::string> leftovers;
    int runs = 0;
    int cleans = 0;
    std::string productCodeSeen;
    std::string optionStoreSeen;
};

class ModuleUpdateTaskTest : public ::testing::Test
{
protected:
    utils::ConfigurationManager& settings(const std::string& ini)
    {
        std::ofstream(dir / "VqServer.ini") << "[Server]\nAppDataDir=" << (dir / "data").string() << "\n" << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return *configuration;
    }

    vqtest::TempDir dir{"vq-updater"};
    vqtest::RecordingReporter log;
    utils::SystemTimeSource time;
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

TEST_F(ModuleUpdateTaskTest, SettingsAndTheOptionsBuiltFromThem)
{
    struct Case
    {
        const char* channel;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{"prerelease", 1}, Case{"Deferred", 2}, Case{"2", 2}, Case{"7", 0}, Case{"beta", 0}})
    {
        const auto read = readUpdaterSettings(settings(std::string("[Updater]\nChannel=") + c.channel + "\n"), {});
        EXPECT_EQ(read.channel, c.expected) << c.channel;
    }

    const auto defaults = readUpdaterSettings(settings(""), {});
    EXPECT_EQ(defaults.server, "AUTOSELECT");
    EXPECT_EQ(defaults.downloadFolder, dir / "data" / "Updater");
    // Update files are trusted through the deployment's roots; plain http carries only signed files.
    // Without the setting the built-in update root is trusted.
    EXPECT_TRUE(defaults.updateRoots.empty());
    EXPECT_TRUE(defaults.serverRoots.empty());
    EXPECT_TRUE(defaults.allowPlainHttp);
    EXPECT_FALSE(defaults.allowUnsignedVersionFile);
    const auto trust = readUpdaterSettings(settings("[Updater]\nUpdateRootsPath=" + (dir / "roots.pgp").string() +
                                                    "\nTrustedCertificatesPath=" + (dir / "ca.pem").string() +
                                                    "\nAllowPlainHttp=false\nAllowUnsignedVersionFile=true\n"),
                                           {});
    EXPECT_EQ(trust.updateRoots, dir / "roots.pgp");
    EXPECT_EQ(trust.serverRoots, dir / "ca.pem");
    EXPECT_FALSE(trust.allowPlainHttp);
    EXPECT_TRUE(trust.allowUnsignedVersionFile);

    UpdaterProxySettings proxy;
    proxy.address = "proxy.example";
    proxy.port = 8080;
    proxy.user = "someone";
    proxy.password = "secret";
    UpdaterHostContext context(log);
    const auto disabled = buildOptions(context, readUpdaterSettings(settings(""), proxy));
    EXPECT_EQ(disabled->proxyEnabled, 0u);
    EXPECT_EQ(text(disabled->proxyAddress), "");
    EXPECT_EQ(disabled->proxyPort, 0u);
    EXPECT_EQ(text(disabled->proxyPassword), "");
    EXPECT_EQ(text(disabled->optionStore), "file://" + (dir / "data" / "Updater" / "update.cfg").string());
    EXPECT_EQ(text(disabled->server), "AUTOSELECT");
    EXPECT_EQ(text(disabled->productId), "com.korvan.apps.business.zuvi.agent");
    EXPECT_EQ(text(disabled->languageTag), "en-us");
    EXPECT_EQ(disabled->languageId, 1033u);
    EXPECT_EQ(disabled->structVersion, 0x02020E01u);
    EXPECT_EQ(disabled->reserved1024, 1024u);
    EXPECT_EQ(disabled->flags, 0);
    EXPECT_EQ(disabled->rollbackEnabled, 0u);
    EXPECT_EQ(disabled->userData, &context);

    proxy.enabled = true;
    proxy.directFallback = true;
    const auto enabled =
        buildOptions(context, readUpdaterSettings(settings("[Updater]\nURL=http://mirror.example/upd/\n"
                                                           "TempModuleUpdaterDownloadDir=" +
                                                           (dir / "dl").string() + "\n"),
                                                  proxy));
    EXPECT_EQ(enabled->proxyEnabled, 1u);
    EXPECT_EQ(text(enabled->proxyAddress), "proxy.example");
    EXPECT_EQ(enabled->proxyPort, 8080u);
    EXPECT_EQ(text(enabled->proxyUser), "someone");
    EXPECT_EQ(text(enabled->proxyPassword), "secret");
    EXPECT_EQ(enabled->proxyDirectFallback, 1u);
    EXPECT_EQ(text(enabled->server), "http://mirror.example/upd/");
    EXPECT_EQ(text(enabled->optionStore), "file://" + (dir / "dl" / "update.cfg").string());

    const std::string longFolder(400, 'a');
    EXPECT_EQ(optionStoreAddress("/" + longFolder).size(), 259u);
}

TEST_F(ModuleUpdateTaskTest, TheHostCallbackLogsProgressAndStatesAndAnswersQuestions)
{
    CountingFramework framework(dir / "modules");
    UpdaterHostContext context(log);
    context.framework = &framework;

    FileProgress progress;
    progress.kind = 1;
    std::u16string name = u"modedr.nup";
    std::copy(name.begin(), name.end(), progress.fileName);
    EXPECT_EQ(updaterHostCallback(3, &progress, &context), 0u);
    EXPECT_EQ(updaterHostCallback(3, &progress, &context), 0u);
    name = u"modres.nup";
    std::copy(name.begin(), name.end(), progress.fileName);
    progress.kind = 2;
    updaterHostCallback(3, &progress, &context);
    std::vector<std::string> lines;
    for (const auto& [level, line] : log.lines())
        if (line.rfind("Korvan Modules Updater: ", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"Korvan Modules Updater: downloading modedr.nup",
                                               "Korvan Modules Updater: compiling modres.nup"}));

    for (std::uint32_t state : {0u, 3u, 6u, 7u, 8u})
        updaterHostCallback(6, &state, &context);
    for (const char* name : {"ready", "updating", "updated", "unknown"})
        EXPECT_TRUE(log.contains(std::string("Korvan Modules Updater: changed state to ") + name)) << name;

    char agent[528];
    std::fill(std::begin(agent), std::end(agent), 'x');
    EXPECT_EQ(updaterHostCallback(15, agent, &context), 0u);
    EXPECT_STREQ(agent, "vqa_updater");
    char16_t groups[512];
    EXPECT_EQ(updaterHostCallback(19, groups, &context), 0u);
    EXPECT_EQ(text(groups), "loader,translator,edrserver");
    UpdaterCoreRequest request;
    EXPECT_EQ(updaterHostCallback(28, &request, &context), 0x4002u);
    for (std::uint32_t question : {21u, 23u, 25u})
        EXPECT_EQ(updaterHostCallback(question, nullptr, &context), 0u) << question;
}

TEST_F(ModuleUpdateTaskTest, APeriodReloadsTheModulesOnlyAfterASuccessfulRun)
{
    auto framework = std::make_shared<CountingFramework>(dir / "modules");
    auto engine = std::make_shared<ScriptedEngine>();
    int afterUpdates = 0;
    auto task = korvan_modules_framework::createUpdater(
        log, framework, settings("[Updater]\nFrequencyMin=5\n"), [&] { ++afterUpdates; }, time, {}, engine);
    ASSERT_TRUE(task);
    EXPECT_STREQ(task->getName(), "UpdateModules");
    EXPECT_EQ(task->interval(), utils::Ticks(5ll * 60 * 10'000'000));
    ASSERT_TRUE(task->firstRun());
    const auto untilFirst = *task->firstRun() - utils::nowTicks();
    EXPECT_GT(untilFirst, utils::Ticks(4ll * 60 * 10'000'000));
    EXPECT_LE(untilFirst, task->interval());

    struct Case
    {
        std::uint32_t outcome;
        bool reloads;
    };
    for (const Case& c :
         {Case{0x5003, true}, Case{0, true}, Case{0x7002, true}, Case{0x2101, false}, Case{0x1203, false}})
    {
        log.clear();
        engine->outcome = c.outcome;
        const int loadsBefore = framework->loads;
        const int runsBefore = engine->runs;
        task->body()();
        EXPECT_EQ(engine->runs, runsBefore + 1);
        EXPECT_EQ(framework->loads - loadsBefore, c.reloads ? 1 : 0) << std::hex << c.outcome;
        EXPECT_EQ(log.contains("Korvan Modules Updater: failed("), !c.reloads) << std::hex << c.outcome;
    }
    EXPECT_TRUE(log.contains("Korvan Modules Updater: failed(1203)"));
    EXPECT_EQ(afterUpdates, 3);
    EXPECT_EQ(engine->cleans, 5);
    EXPECT_EQ(engine->productCodeSeen, "zuviagent");

    // Why a run failed goes to the log: a refused package as an error, anything else as a warning; installed
    // builds are named.
    struct Said
    {
        std::uint32_t outcome;
        std::uint32_t flags;
        std::string failure;
        bool refused;
        int level;
        std::string line;
    };
    const std::vector<Said> said = {
        {0x1101, 0x208, "a package was refused", true, Error, "Korvan Modules Updater: a package was refused"},
        {0x2101, 0, "no version file", false, Info, "Warning: Korvan Modules Updater: no version file"},
        {0, 0x209, "", false, Info, "Korvan Modules Updater: new module builds installed"},
    };
    for (const Said& c : said)
    {
        log.clear();
        engine->outcome = c.outcome;
        engine->resultFlags = c.flags;
        engine->failure = c.failure;
        engine->refused = c.refused;
        task->body()();
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& entry) {
            return entry.first == c.level && entry.second.find(c.line) != std::string::npos;
        })) << c.line;
    }
    engine->failure.clear();
    engine->refused = false;
    engine->resultFlags = 0;

    // Builds the run set aside or restored, and work folders it could not delete, are named.
    log.clear();
    engine->outcome = 0x5003;
    engine->setAside = {"modold build 3 (obsolete)"};
    engine->restored = {"modkept build 4"};
    engine->leftovers = {"modules/modtest/7/old_0000ABCD"};
    task->body()();
    EXPECT_TRUE(log.contains("Warning: Korvan Modules Updater: set aside modold build 3 (obsolete)"));
    EXPECT_TRUE(log.contains("Korvan Modules Updater: restored modkept build 4 from the backup folder"));
    EXPECT_TRUE(log.contains(
        "Warning: Korvan Modules Updater: could not delete the work folder modules/modtest/7/old_0000ABCD"));
    engine->setAside.clear();
    engine->restored.clear();
    engine->leftovers.clear();

    // No session: the period ends without a word and without a reload.
    log.clear();
    engine->createSessions = false;
    task->body()();
    EXPECT_EQ(engine->runs, 9);
    EXPECT_FALSE(log.contains("Korvan Modules Updater"));
}

// The period is a count of minutes, as it always was, or a duration with its unit; what is neither leaves the
// hour. The first run comes one period after creation either way.
TEST_F(ModuleUpdateTaskTest, ThePeriodIsACountOfMinutesOrADurationWithItsUnit)
{
    struct Case
    {
        const char* ini;
        utils::Ticks period;
    };
    const std::vector<Case> cases = {
        {"", std::chrono::minutes(60)},
        {"[Updater]\nFrequencyMin=5\n", std::chrono::minutes(5)},
        {"[Updater]\nFrequencyMin=30s\n", std::chrono::seconds(30)},
        {"[Updater]\nFrequencyMin=2h\n", std::chrono::hours(2)},
        {"[Updater]\nFrequencyMin=1500ms\n", std::chrono::milliseconds(1500)},
        {"[Updater]\nFrequencyMin=1.5\n", std::chrono::minutes(60)},
        {"[Updater]\nFrequencyMin=10 s\n", std::chrono::minutes(60)},
        {"[Updater]\nFrequencyMin=soon\n", std::chrono::minutes(60)},
    };
    for (const Case& c : cases)
    {
        const utils::TimePoint before = utils::nowTicks();
        auto task = korvan_modules_framework::createUpdater(log, std::make_shared<CountingFramework>(dir / "modules"),
                                                            settings(c.ini), nullptr, time, {},
                                                            std::make_shared<ScriptedEngine>());
        const utils::TimePoint after = utils::nowTicks();
        ASSERT_TRUE(task) << c.ini;
        EXPECT_EQ(task->interval(), c.period) << c.ini;
        ASSERT_TRUE(task->firstRun()) << c.ini;
        EXPECT_GE(*task->firstRun(), before + c.period) << c.ini;
        EXPECT_LE(*task->firstRun(), after + c.period) << c.ini;
    }
}

TEST_F(ModuleUpdateTaskTest, DuringADatabaseMigrationEveryPeriodIsSkipped)
{
    auto framework = std::make_shared<CountingFramework>(dir / "modules");
    auto engine = std::make_shared<ScriptedEngine>();
    auto task = korvan_modules_framework::createUpdater(log, framework, settings("[Database]\nMigration=true\n"),
                                                        nullptr, time, {}, engine);
    task->body()();
    task->body()();
    EXPECT_EQ(engine->runs, 0);
    EXPECT_EQ(framework->loads, 0);
    EXPECT_TRUE(log.contains("Task UpdateModules is skipped due to database migration process"));
}

void makeFile(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

TEST(UpdaterSession, TidyingKeepsTheNewestCompleteBuildOfEachModule)
{
    vqtest::TempDir dir("vq-tidy");
    const auto modules = dir / "modules";
    makeFile(modules / "stray.txt", "x");
    makeFile(modules / "modedr" / "7" / "modedr.dll", "seven");
    makeFile(modules / "modedr" / "7" / "leftover" / "file", "x");
    makeFile(modules / "modedr" / "12" / "other.dll", "twelve without its module file");
    makeFile(modules / "modedr" / "tmp" / "modedr.dll", "x");
    makeFile(modules / "modcore" / "3" / "modcore.dll", "three");
    makeFile(modules / "modcore" / "4" / "modcore.dll", "four");
    makeFile(modules / "modres" / "5" / "modres.dll", "");
    makeFile(modules / "moempty", "");

    UpdaterEngineOptions options;
    std::vector<std::uint32_t> states;
    options.callback = [](std::uint32_t message, void* argument, void* userData) -> std::uint32_t {
        if (message == 6)
            static_cast<std::vector<std::uint32_t>*>(userData)->push_back(*static_cast<std::uint32_t*>(argument));
        return 0;
    };
    options.userData = &states;
    auto session = createSession(dir / "download", modules, "3.2.6164.0", "zuviagent", vqtest::realTime());
    ASSERT_TRUE(session);
    EXPECT_EQ(cleanModules(session.get(), &options), 0u);
    EXPECT_EQ(states, (std::vector<std::uint32_t>{7, 0}));

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(modules))
        left.push_back(std::filesystem::relative(entry.path(), modules).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"modcore", "modcore/4", "modcore/4/modcore.dll", "modedr", "modedr/7",
                                              "modedr/7/modedr.dll"}));

    UpdaterEngineOptions noCallback;
    EXPECT_EQ(cleanModules(session.get(), &noCallback), 0x3305u);
    EXPECT_EQ(cleanModules(session.get(), nullptr), 0x3304u);
    EXPECT_EQ(cleanModules(nullptr, &options), 0x3001u);
    session->state = 2;
    EXPECT_EQ(cleanModules(session.get(), &options), 0x1001u);
    EXPECT_FALSE(createSession(dir / "download", "", "1", "x", vqtest::realTime()));
}

TEST(UpdaterSession, TidyingTouchesOnlyAModulesFolderAndFollowsNoLink)
{
    vqtest::TempDir dir("vq-tidy-links");
    UpdaterEngineOptions options;
    options.callback = [](std::uint32_t, void*, void*) -> std::uint32_t { return 0; };

    // A folder without the framework core's folder is left as it is.
    const auto notModules = dir / "home";
    makeFile(notModules / "notes.txt", "keep");
    makeFile(notModules / "modedr" / "1" / "modedr.dll", "one");
    auto elsewhere = createSession(dir / "download", notModules, "1", "x", vqtest::realTime());
    EXPECT_EQ(cleanModules(elsewhere.get(), &options), 0x4002u);
    EXPECT_TRUE(std::filesystem::exists(notModules / "notes.txt"));

    // Linked module and build folders are not entered; what they point to stays.
    const auto modules = dir / "modules";
    makeFile(modules / "modcore" / "1" / "modcore.dll", "core");
    makeFile(dir / "outside" / "modlinked" / "3" / "junk.txt", "keep");
    makeFile(dir / "outside" / "build" / "junk" / "file", "keep");
    std::filesystem::create_directory_symlink(dir / "outside" / "modlinked", modules / "modlinked");
    std::filesystem::create_directories(modules / "modedr");
    makeFile(modules / "modedr" / "2" / "modedr.dll", "two");
    std::filesystem::create_directory_symlink(dir / "outside" / "build", modules / "modedr" / "9");
    auto session = createSession(dir / "download", modules, "1", "x", vqtest::realTime());
    EXPECT_EQ(cleanModules(session.get(), &options), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "outside" / "modlinked" / "3" / "junk.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "outside" / "build" / "junk" / "file"));
    EXPECT_TRUE(std::filesystem::exists(modules / "modedr" / "2" / "modedr.dll"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(modules / "modedr" / "9")));
}

TEST(UpdaterSession, TheRandomDelayGivesAboutOneChanceInTheProbabilityPerHourWaited)
{
    const std::int64_t now = 1'800'000'000;
    const std::string future = "[SETUP]\r\nUpdateProb=4\r\nUpdateMaxDelay=" + std::to_string(now + 3600) + "\r\n";
    const std::string past = "[SETUP]\r\nUpdateProb=4\r\nUpdateMaxDelay=" + std::to_string(now - 1) + "\r\n";
    struct Case
    {
        std::string name;
        std::string file;
        std::int64_t lastAttempt;
        int draw;
        bool expected;
    };
    const std::vector<Case> cases = {
        // Two hours after the last attempt the probability 4 becomes 2: draws 1 to 16383 allow, 0 never does.
        {"two hours, draw 0", future, now - 7200, 0, false},
        {"two hours, draw 1", future, now - 7200, 1, true},
        {"two hours, draw 16383", future, now - 7200, 16383, true},
        {"two hours, draw 16384", future, now - 7200, 16384, false},
        {"no attempt yet, draw 8191", future, -1, 8191, true},
        {"no attempt yet, draw 8192", future, -1, 8192, false},
        {"the longest delay has passed", past, now - 7200, 0, true},
        {"no probability", "[SETUP]\r\nUpdateMaxDelay=" + std::to_string(now + 3600) + "\r\n", -1, 0, true},
        {"ten hours divide it to nothing", future, now - 36000, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shouldUpdateNow(c.file, "SETUP", c.lastAttempt, now, [&] { return c.draw; }), c.expected) << c.name;
}

TEST(UpdaterSession, ARunWithoutAServerEndsAtTheVersionFileAndRestoresTheState)
{
    vqtest::TempDir dir("vq-run");
    UpdaterEngineOptions options;
    std::vector<std::uint32_t> states;
    options.callback = [](std::uint32_t message, void* argument, void* userData) -> std::uint32_t {
        if (message == 6)
            static_cast<std::vector<std::uint32_t>*>(userData)->push_back(*static_cast<std::uint32_t*>(argument));
        return 0;
    };
    options.userData = &states;
    const std::u16string store = korvan_modules_framework::utf8ToUtf16(optionStoreAddress(dir / "download"));
    std::copy(store.begin(), store.end(), options.optionStore);
    auto session = createSession(dir / "download", dir / "modules", "3.2.6164.0", "zuviagent", vqtest::realTime());
    std::uint32_t flags = 77;
    // Neither a configured server nor a fail-safe one: no version file, so no timestamps and no flags.
    EXPECT_EQ(run(session.get(), &options, flags), 0x2101u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(states, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_FALSE(session->lastFailure.empty());
    EXPECT_EQ(run(nullptr, &options, flags), 0x3001u);
    EXPECT_EQ(run(session.get(), nullptr, flags), 0x3304u);
    EXPECT_FALSE(std::filesystem::exists(dir / "download" / "update.cfg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "modules"));
}

}  // namespace

namespace
{
class UpdaterCoreMessagesTest : public vqtest::ModuleFilesFixture
{
};

TEST_F(UpdaterCoreMessagesTest, TheEngineLoadsItsOwnCoreAndBorrowsTheHostsOne)
{
    const auto core = packModule("modcore", 6, "6.0");
    trust({core});
    auto framework = makeFramework({59});
    ASSERT_TRUE(framework->loadModules());
    updater::UpdaterHostContext context(reporter);
    context.framework = framework.get();

    const std::string folder = modulesDir().string();
    updater::UpdaterCoreRequest own;
    own.modulesFolder = folder.c_str();
    ASSERT_EQ(updater::updaterHostCallback(26, &own, &context), 0u);
    ASSERT_TRUE(own.core);
    const korvan_modules_framework::CoreAccess hostCore = framework->acquireCore();
    EXPECT_NE(own.core.core, hostCore.core);
    framework->releaseCore(hostCore);
    const auto version = korvan_modules_framework::coreVersion(*own.core.core);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text, "6.0");
    EXPECT_EQ(version->build, 6u);
    EXPECT_EQ(updater::updaterHostCallback(27, &own, &context), 0u);
    EXPECT_FALSE(own.core);

    updater::UpdaterCoreRequest borrowed;
    ASSERT_EQ(updater::updaterHostCallback(28, &borrowed, &context), 0u);
    EXPECT_TRUE(borrowed.core);
    EXPECT_EQ(updater::updaterHostCallback(29, &borrowed, &context), 0u);
    // Released: the host's core can be replaced again.
    EXPECT_TRUE(framework->unloadModules());
    EXPECT_EQ(updater::updaterHostCallback(28, &borrowed, &context), 0x4002u);

    const std::string empty = (m_temp.path() / "nothing").string();
    updater::UpdaterCoreRequest missing;
    missing.modulesFolder = empty.c_str();
    EXPECT_EQ(updater::updaterHostCallback(26, &missing, &context), 0x4002u);
}
}  // namespace
