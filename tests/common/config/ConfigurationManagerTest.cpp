/*
 * Checks where the configuration manager finds a setting, how it converts it and how it follows
 * changes to the files behind it. The fixture keeps the INI file, the policy store and the data
 * folder in one temporary folder and adds a fake environment. Single values are searched in the
 * policy unit, then the environment, then the INI file, and the caller's default comes last.
 * Edited files are picked up by synchronize, so the tests rewrite a file, move its modification
 * time forward and then call it. Policy file import, path handling and environment names are
 * tested alongside.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "platform/Registry.h"
#include "support/FakePeriodicScheduler.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

using namespace configtest;
using Kind = utils::ConfigurationUnit::Kind;
using Role = utils::ConfigurationManager::Role;

namespace
{

// An INI file, a policy unit over a file of its own and a fake environment, all in one temporary folder.
struct ConfigFixture
{
    // Must stay the first member: locations is initialised from it, and members are initialised in
    // the order of their declaration.
    TempDir dir;
    FakeEnvironment environment;
    FakeLocations locations{(dir / "data").string(), (dir / "bin" / "VqServer").string()};
    vqtest::RecordingReporter reporting;

    // The folder is created up front so that a test can put a policy file there before the manager
    // is made.
    ConfigFixture() { std::filesystem::create_directories(appData()); }
    // The server's data folder under the all-users folder.
    std::filesystem::path appData() const { return dir / "data" / "Korvan/Sentivar Server"; }

    // Both files are written before the manager is constructed, because it loads them at that
    // point. Without a policy text there is no policy unit at all, while an empty text gives a
    // unit without values. The manager gets the addresses of the fixture's members, so the fixture
    // must outlive it.
    std::unique_ptr<utils::ConfigurationManager> make(const std::string& ini,
                                                      std::optional<std::string> policy = std::nullopt)
    {
        writeFile(dir / "VqServer.ini", ini);
        std::unique_ptr<utils::ConfigurationUnit> unit;
        if (policy)
        {
            writeFile(dir / "policy-store.ini", *policy);
            // An ordinary INI file serves as the policy store, which lets the tests read back what
            // was saved.
            unit = std::make_unique<utils::IniFileConfigurationUnit>(reporting, dir / "policy-store.ini", Kind::Policy);
        }
        return std::make_unique<utils::ConfigurationManager>(reporting, dir / "VqServer.ini", Role::Server,
                                                             std::move(unit), std::nullopt, &environment, &locations);
    }
};

// Reads the port from inside the callback, which shows that the new value is already visible when
// a listener is told.
class CountingListener : public utils::ConfigurationManager::Listener
{
public:
    void onConfigurationChanged() override
    {
        ++calls;
        lastPort = configurationManager()->getIntAtPath("Server.Port", 0);
    }
    int calls = 0;
    // Differs from the ports in the files and from the default 0, so it shows that no call has
    // come yet.
    int lastPort = -1;
};

// Its exception must end in the log and not come out of addListener or synchronize.
class ThrowingListener : public utils::ConfigurationManager::Listener
{
public:
    void onConfigurationChanged() override { throw std::runtime_error("listener broke"); }
};

}  // namespace

// A source whose value does not convert, or is empty in the environment, does not end the search:
// policy abc, environment x and INI 5 give 5. A zero is a real value, so environment 0 wins over
// INI 2.
TEST(ConfigurationManager, SourcesInOrderPolicyEnvironmentIniDefault)
{
    struct Case
    {
        std::optional<std::string> policy;
        std::optional<std::string> environment;
        std::optional<std::string> ini;
        int expected;
    } cases[] = {
        {"1", "2", "3", 1},
        {std::nullopt, "2", "3", 2},
        {std::nullopt, std::nullopt, "3", 3},
        {std::nullopt, std::nullopt, std::nullopt, 99},
        {"abc", std::nullopt, "5", 5},  // a value that does not convert is passed over
        {"abc", "x", "5", 5},
        {std::nullopt, "", "3", 3},  // an empty variable is unset
        {std::nullopt, "0", "2", 0},
        {"7", "0", "2", 7},
        {std::nullopt, std::nullopt, "zz", 99},
    };
    for (const auto& c : cases)
    {
        ConfigFixture setup;
        // The variable's name is VQ, the section and the key, joined by underscores.
        if (c.environment)
            setup.environment.variables["VQ_Server_LoggingLevel"] = *c.environment;
        // A case without a policy still passes an empty text, so the manager then has a policy
        // unit with no values.
        auto manager = setup.make(c.ini ? "[Server]\nLoggingLevel=" + *c.ini + "\n" : "",
                                  c.policy ? std::optional<std::string>("[Server]\nLoggingLevel=" + *c.policy + "\n")
                                           : std::string());
        EXPECT_EQ(manager->getIntAtPath("Server.LoggingLevel", 99), c.expected)
            << c.policy.value_or("-") << " " << c.environment.value_or("-") << " " << c.ini.value_or("-");
        // Section and key given apart must lead to the same answer as the dotted path.
        EXPECT_EQ(manager->getInt("Server", "LoggingLevel", 99), c.expected);
    }
}

// One text is read through four typed getters. Each default is chosen so that a refused conversion
// mostly shows as a value the text could not have given.
TEST(ConfigurationManager, TypedConversions)
{
    struct Case
    {
        const char* text;
        // Of these texts just 1 and lower-case true are true. Refused words such as yes give the
        // default, which here looks the same as a real false.
        bool asBool;             // default false
        // Blanks around the number are dropped, but what is left must be a whole number: 42x and
        // 2.5 give the default.
        int asInt;               // default -1
        // 70000 is above the limit of 65535 and gives the default 7; it is not cut down to 70000 -
        // 65536 = 4464.
        std::uint16_t asUShort;  // default 7
        double asDouble;         // default -1
    } cases[] = {
        {"1", true, 1, 1, 1},          {"0", false, 0, 0, 0},     {"true", true, -1, 7, -1},
        {"TRUE", false, -1, 7, -1},    {"yes", false, -1, 7, -1}, {"2", false, 2, 2, 2},
        {"  42  ", false, 42, 42, 42}, {"42x", false, -1, 7, -1}, {"70000", false, 70000, 7, 70000},
        {"2.5", false, -1, 7, 2.5},
    };
    for (const auto& c : cases)
    {
        ConfigFixture setup;
        auto manager = setup.make(std::string("[S]\nV=") + c.text + "\n");
        EXPECT_EQ(manager->getBoolAtPath("S.V", false), c.asBool) << c.text;
        EXPECT_EQ(manager->getIntAtPath("S.V", -1), c.asInt) << c.text;
        EXPECT_EQ(manager->getUShortAtPath("S.V", 7), c.asUShort) << c.text;
        EXPECT_EQ(manager->getDouble("S.V", -1), c.asDouble) << c.text;
    }
}

TEST(ConfigurationManager, EmptyValuesAndStrings)
{
    ConfigFixture setup;
    setup.environment.variables["VQ_S_Env"] = "from env";
    // The bytes FF and FE cannot occur in valid UTF-8, so this value separates the reads that
    // check the encoding from those that do not.
    setup.environment.variables["VQ_S_Bad"] = "\xff\xfe";
    auto manager = setup.make("[S]\nEmpty=\nName=Grüße\nLong=4294967296\nDur=90s\n");
    // An entry that is present but empty counts as a value for getWStringAtPath and findValue, and
    // as missing for the plain string reads.
    EXPECT_EQ(manager->getWStringAtPath("S.Empty", "def"), "");
    EXPECT_EQ(manager->getStringAtPath("S.Empty", "def"), "def");
    EXPECT_EQ(manager->findValue("S.Empty"), "");
    EXPECT_EQ(manager->findStringAtPath("S.Empty"), std::nullopt);
    // Section and key are found without regard to case.
    EXPECT_EQ(manager->getSectionString("s", "name", ""), "Grüße");
    EXPECT_EQ(manager->findString("S", "Env"), "from env");
    EXPECT_EQ(manager->findStringAtPath("S.Bad"), "\xff\xfe") << "UTF-8 string reads take the bytes as they are";
    EXPECT_EQ(manager->findValue("S.Bad"), "") << "invalid UTF-8 becomes empty text";
    // The value is 2 to the power of 32, one more than 32 unsigned bits can hold. The wide read
    // returns it whole, and getIntByPath gives its default 5 where wrapping would give 0.
    EXPECT_EQ(manager->getSectionInt("S", "Long", 0), 4294967296LL);
    EXPECT_EQ(manager->getIntByPath("S", "Long", 5), 5u);
    // There are 10,000,000 ticks in a second, so 90 seconds are 900,000,000. A missing entry and a
    // text that is no duration both give the default.
    EXPECT_EQ(manager->getDuration("S", "Dur", utils::Ticks(1)), utils::Ticks(900'000'000));
    EXPECT_EQ(manager->getDurationAtPath("S.Missing", utils::Ticks(3)), utils::Ticks(3));
    EXPECT_EQ(manager->getDurationAtPath("S.Name", utils::Ticks(3)), utils::Ticks(3));
}

// A setting matches a listed name in any case, or a listed number. Here 1025abc still counts as
// 1025, unlike the integer reads, which refuse 42x. The number 7 is refused because the table does
// not contain it.
TEST(ConfigurationManager, EnumValuesByNameOrListedNumber)
{
    const utils::ConfigurationManager::EnumTable table = {{"level1", 1025}, {"level2withsha1", 1026}, {"default", 0}};
    struct Case
    {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"level2withsha1", 1026}, {"LEVEL1", 1025},    {"1025", 1025},
        {"1025abc", 1025},        {"7", std::nullopt}, {"nonsense", std::nullopt},
    };
    for (const auto& c : cases)
    {
        ConfigFixture setup;
        auto manager = setup.make(std::string("[Common]\nOpenSslSecurityLevel=") + c.text + "\n");
        EXPECT_EQ(manager->getEnumValue("Common.OpenSslSecurityLevel", table), c.expected) << c.text;
    }
    // A missing setting gives the same empty result as an unknown one, so the caller picks the
    // fallback.
    ConfigFixture setup;
    EXPECT_EQ(setup.make("")->getEnumValue("Common.OpenSslSecurityLevel", table), std::nullopt);
}

// A section is taken from one source as a whole and not merged: the INI file's Server section
// hides the policy's B. This differs from single values, where the policy comes first.
TEST(ConfigurationManager, SectionEntriesAndIndexedLists)
{
    ConfigFixture setup;
    setup.environment.variables["VQ_Proxy_Host"] = "p";
    auto manager = setup.make("[Server]\nA=1\n[List]\nItem1=x\nItem3=z\n", "[Server]\nB=2\n[OnlyPolicy]\nC=3\n");
    EXPECT_EQ(manager->getSectionEntries("Server"), (utils::ConfigurationManager::Entries{{"A", "1"}}));
    EXPECT_EQ(manager->getSectionEntries("OnlyPolicy"), (utils::ConfigurationManager::Entries{{"C", "3"}}));
    EXPECT_EQ(manager->getSectionEntries("Proxy"), (utils::ConfigurationManager::Entries{{"Host", "p"}}));
    // Counting starts at 1 and stops at the first gap, so Item3 is not reached without an Item2.
    EXPECT_EQ(manager->getIndexedList("List", "Item"), std::vector<std::string>{"x"});
    EXPECT_TRUE(manager->getIndexedList("List", "Other").empty());
}

TEST(ConfigurationManager, EnvironmentSectionFromTheRealEnvironment)
{
    ::setenv("VQ_CfgTestSection_Port", "8443", 1);
    ::setenv("VQ_CfgTestSection_Url", "a=b", 1);
    ::setenv("VQ_CfgTestSection_Empty", "", 1);
    ::setenv("VQ_cfgtestsection_Lower", "1", 1);
    TempDir dir;
    FakeLocations locations(dir.path().string(), (dir / "VqServer").string());
    // No fake environment is passed, so the manager reads the variables of this process, set
    // above. The INI file does not exist and adds no values.
    utils::ConfigurationManager manager(DummyIReporting::instance(), dir / "none.ini", Role::Server, nullptr,
                                        std::nullopt, nullptr, &locations);
    auto entries = manager.getSectionEntries("CfgTestSection");
    // The process environment comes in no particular order.
    std::sort(entries.begin(), entries.end());
    // The empty variable is listed here, although the lookup below treats it as unset. Url, whose
    // value holds an equals sign, is left out, and so is the lower-case section, because listing
    // compares case.
    EXPECT_EQ(entries, (utils::ConfigurationManager::Entries{{"Empty", ""}, {"Port", "8443"}}));
    EXPECT_EQ(manager.findEnvironmentOverride("CfgTestSection.Empty"), std::nullopt);
    EXPECT_EQ(manager.findEnvironmentInt("CfgTestSection.Port"), 8443);
    EXPECT_EQ(manager.getIntAtPath("CFGTESTSECTION.PORT", 0), 8443) << "single lookups ignore case";
    // Removed again, so that later tests in this process do not find them.
    for (const char* name :
         {"VQ_CfgTestSection_Port", "VQ_CfgTestSection_Url", "VQ_CfgTestSection_Empty", "VQ_cfgtestsection_Lower"})
        ::unsetenv(name);
}

// A listener is called once when it is registered and once per registration after a change.
// Registered twice, it has 2 calls at first, still 2 when nothing changed, and 4 after the edit.
TEST(ConfigurationManager, ListenersAreToldAtRegistrationAndOnChange)
{
    ConfigFixture setup;
    auto manager = setup.make("[Server]\nPort=1\n");
    // Kept so that the edited file can be given a clearly later time; two quick writes could fall
    // into the same second.
    const auto loadedAt = configtest::modificationTime(setup.dir / "VqServer.ini");

    auto twice = std::make_shared<CountingListener>();
    auto gone = std::make_shared<CountingListener>();
    auto throwing = std::make_shared<ThrowingListener>();
    manager->addListener(twice);
    manager->addListener(twice);
    manager->addListener(gone);
    manager->addListener(throwing);
    EXPECT_EQ(twice->calls, 2);
    EXPECT_EQ(twice->lastPort, 1);
    // Watches whether the manager keeps a listener alive after its owner has let it go. By the end
    // nothing may own it.
    std::weak_ptr<CountingListener> goneWeak = gone;
    gone.reset();

    manager->synchronize();
    EXPECT_EQ(twice->calls, 2) << "nothing changed";

    writeFile(setup.dir / "VqServer.ini", "[Server]\nPort=2\n");
    configtest::setModificationTime(setup.dir / "VqServer.ini", loadedAt + 100);
    manager->synchronize();
    EXPECT_EQ(twice->calls, 4) << "registered twice, told twice";
    EXPECT_EQ(twice->lastPort, 2);
    EXPECT_TRUE(goneWeak.expired());
    EXPECT_TRUE(setup.reporting.contains("Configuration listener failed. listener broke"));
}

// Removal touches the policy unit alone. The INI value shows through afterwards, and a second
// removal finds nothing and returns false.
TEST(ConfigurationManager, RemoveValueGoesToThePolicyUnit)
{
    ConfigFixture setup;
    auto manager = setup.make("[Server]\nKey=ini\n", "[Server]\nKey=policy\n");
    EXPECT_EQ(manager->getStringAtPath("Server.Key", ""), "policy");
    EXPECT_TRUE(manager->removeValue("Server.Key"));
    EXPECT_FALSE(manager->removeValue("Server.Key"));
    EXPECT_EQ(manager->getStringAtPath("Server.Key", ""), "ini");
    // After this the removal must be in the file too. The section header goes with its last key,
    // which leaves the file empty.
    manager->synchronize();
    EXPECT_EQ(readFile(setup.dir / "policy-store.ini"), "");

    // Without a policy unit there is nothing to remove from, even though the INI file has the key.
    ConfigFixture noPolicy;
    EXPECT_FALSE(noPolicy.make("[Server]\nKey=ini\n")->removeValue("Server.Key"));
}

// One listed section or key in either unit is enough. Its presence alone counts, as the empty
// useUnsecureConnection shows, while Port and LoggingLevel are ordinary settings.
TEST(ConfigurationManager, UncommonSettingsAreDetectedOnceInEitherUnit)
{
    struct Case
    {
        const char* ini;
        const char* policy;
        bool expected;
    } cases[] = {
        {"[Server]\nPort=1\n", "[Server]\nLoggingLevel=1\n", false},
        {"[MimeTypes]\nx=1\n", "", true},
        {"", "[Repunet]\nx=1\n", true},
        {"[My_Section]\nx=1\n", "", true},
        {"[Server]\nuseUnsecureConnection=\n", "", true},
        {"", "[Offline]\nMaxBatches=3\n", true},
    };
    for (const auto& c : cases)
    {
        ConfigFixture setup;
        EXPECT_EQ(setup.make(c.ini, std::string(c.policy))->hasUncommonSettings(), c.expected) << c.ini << c.policy;
    }
    ConfigFixture setup;
    setup.environment.variables["VQ_MimeTypes_x"] = "1";
    EXPECT_FALSE(setup.make("")->hasUncommonSettings()) << "the environment never counts";
}

// A policy file in the data folder replaces the whole content of the policy store: Old disappears,
// the new values are saved to the store, and the file is deleted so that it is imported once.
TEST(ConfigurationManager, PolicyFileIsImportedAndDeleted)
{
    ConfigFixture setup;
    const auto policyFile = setup.appData() / "vqserver.policy.ini";
    writeFile(policyFile, "[Server]\nLoggingLevel=0\n[Db]\nHost=h\n");
    auto manager = setup.make("[Server]\nLoggingLevel=2\n", "[Server]\nOld=1\n");
    // The manager reports the path with links resolved, so the expected folder is resolved as
    // well.
    EXPECT_EQ(manager->policyFilePath(), std::filesystem::canonical(setup.appData()) / "vqserver.policy.ini");
    EXPECT_FALSE(std::filesystem::exists(policyFile));
    // The imported 0 is a real value and wins over the 2 in the INI file.
    EXPECT_EQ(manager->getIntAtPath("Server.LoggingLevel", 9), 0);
    EXPECT_FALSE(manager->findValue("Server.Old"));
    EXPECT_EQ(readFile(setup.dir / "policy-store.ini"), "[Server]\nLoggingLevel=0\n[Db]\nHost=h\n");
    // The first manager must be gone before make writes both files anew for the second start.
    manager.reset();

    // A second start without the file keeps the imported values.
    auto again = setup.make("[Server]\nLoggingLevel=2\n", readFile(setup.dir / "policy-store.ini"));
    EXPECT_EQ(again->getIntAtPath("Server.LoggingLevel", 9), 0);
}

// An import takes effect completely or not at all. On failure the policy file stays in place for
// another attempt, and the former policy values remain in force.
TEST(ConfigurationManager, PolicyFileThatCannotBeLoadedOrSavedIsKept)
{
    {
        ConfigFixture setup;
        const auto policyFile = setup.appData() / "vqserver.policy.ini";
        // The same key twice in one section makes the file fail to load.
        writeFile(policyFile, "[Server]\nA=1\nA=2\n");
        auto manager = setup.make("", "[Server]\nOld=1\n");
        EXPECT_TRUE(std::filesystem::exists(policyFile));
        EXPECT_EQ(manager->findValue("Server.Old"), "1");
        EXPECT_TRUE(setup.reporting.contains("Policy file was not imported and is kept"));
    }
    {
        // The policy store cannot be written: the file stays and so does the store's content in memory.
        ConfigFixture setup;
        const auto policyFile = setup.appData() / "vqserver.policy.ini";
        writeFile(policyFile, "[Server]\nNew=1\n");
        writeFile(setup.dir / "VqServer.ini", "");
        // The folder of this store does not exist, so saving fails while values can still be set
        // in memory.
        auto unit = std::make_unique<utils::IniFileConfigurationUnit>(
            setup.reporting, setup.dir / "missing" / "store.ini", Kind::Policy);
        // Never saved, this value exists in memory alone and must survive the failed import.
        unit->setValue("Server.Old", "1");
        utils::ConfigurationManager manager(setup.reporting, setup.dir / "VqServer.ini", Role::Server, std::move(unit),
                                            std::nullopt, &setup.environment, &setup.locations);
        EXPECT_TRUE(std::filesystem::exists(policyFile));
        EXPECT_EQ(manager.findValue("Server.Old"), "1");
        EXPECT_FALSE(manager.findValue("Server.New"));
        // The earlier change is still waiting to be saved, and nothing from the failed import has
        // joined it.
        EXPECT_EQ(manager.policyUnit()->pendingKeys(), utils::ConfigurationUnit::PendingKeys{"Server.Old"});
        EXPECT_TRUE(setup.reporting.contains("Failed to save the imported policy file; it is kept"));
    }
}

TEST(ConfigurationManager, PolicyFileLivesInTheConfiguredDataFolder)
{
    ConfigFixture setup;
    // AppDataDir may refer to environment variables: %CFG_ROOT%/custom leads to the custom folder
    // inside the temporary one, and the policy file is looked for there and not in the default
    // data folder.
    setup.environment.variables["CFG_ROOT"] = setup.dir.path().string();
    std::filesystem::create_directories(setup.dir / "custom");
    writeFile(setup.dir / "custom" / "vqserver.policy.ini", "[Server]\nX=1\n");
    auto manager = setup.make("[Server]\nAppDataDir=%CFG_ROOT%/custom\n", "");
    EXPECT_FALSE(std::filesystem::exists(setup.dir / "custom" / "vqserver.policy.ini"));
    EXPECT_EQ(manager->findValue("Server.X"), "1");
    EXPECT_EQ(utils::ConfigurationManager::policyFileName(Role::Agent), "vqconnector.policy.ini");
    // A number that is none of the named roles still gets a file name of its own.
    EXPECT_EQ(utils::ConfigurationManager::policyFileName(static_cast<Role>(7)), "Korvan/Sentivar.policy.ini");
}

TEST(ConfigurationManager, ConfigFilePathResolution)
{
    TempDir dir;
    const auto cwd = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is changed to give the relative path a
    // known base and put back right after the check.
    std::filesystem::current_path(dir.path());
    // The folder sub does not exist, so the step back out of it has to be resolved in the path's
    // text.
    EXPECT_EQ(utils::resolveConfigurationFilePath(std::filesystem::path("sub/../x.ini"), "/default.ini"),
              std::filesystem::canonical(dir.path()) / "x.ini");
    std::filesystem::current_path(cwd);
    // Without a given path the default is used, and it is tidied in the same way.
    EXPECT_EQ(utils::resolveConfigurationFilePath(std::nullopt, "/a/./b/../c.ini"), "/a/c.ini");
}

TEST(EnvironmentalVariables, NamesAndExpansion)
{
    EXPECT_EQ(utils::makeEnvironmentName("Server.QueueThreadCount"), "VQ_Server_QueueThreadCount");
    // The letter ä takes two bytes in UTF-8 but becomes one star, so replacement goes by character
    // and not by byte.
    EXPECT_EQ(utils::makeEnvironmentName("Server.Näme"), "VQ_Server_N*me");
    FakeEnvironment environment;
    environment.variables["PROGRAMDATA"] = "/var/lib";
    // Long enough to show that an expanded value is not cut off.
    environment.variables["LONG"] = std::string(300, 'x');
    // An unknown reference stays as written, and its closing percent sign may open the next one:
    // in %UNSET%PROGRAMDATA% the part %UNSET remains and %PROGRAMDATA% becomes /var/lib. A single
    // percent sign stays too.
    struct Case
    {
        const char* text;
        std::string expected;
    } cases[] = {
        {"%PROGRAMDATA%/Data", "/var/lib/Data"},
        {"no references", "no references"},
        {"%UNSET%/x", "%UNSET%/x"},
        {"%UNSET%PROGRAMDATA%", "%UNSET/var/lib"},
        {"100%", "100%"},
        {"%LONG%/y", std::string(300, 'x') + "/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::expandEnvironmentPath(c.text, environment), c.expected) << c.text;
}

// The same object is asked after each file appears, so the answer must come from the disk every
// time. With neither file it names VqServer.ini, with vq.ini alone it takes that, and with both
// VqServer.ini wins.
TEST(ApplicationFileLocations, IniFileBesideTheProgram)
{
    TempDir dir;
    FakeLocations locations(dir.path().string(), (dir / "VqServer").string());
    EXPECT_EQ(locations.configFilePath(), (dir / "VqServer.ini").string());
    writeFile(dir / "vq.ini", "");
    EXPECT_EQ(locations.configFilePath(), (dir / "vq.ini").string());
    writeFile(dir / "VqServer.ini", "");
    EXPECT_EQ(locations.configFilePath(), (dir / "VqServer.ini").string());
    // Without a program path the result is empty and not a bare file name.
    EXPECT_EQ(FakeLocations("", "").configFilePath(), "");

    const auto& real = utils::getApplicationFileLocations();
    // Holds only while the test program itself is built under this name.
    EXPECT_EQ(std::filesystem::path(real.programPath()).filename(), "test_common_config");
    EXPECT_FALSE(real.allUsersProfileDirectory().empty());
}

TEST(ConfigurationManager, ConfiguredFilesInlineOrBesideTheIniFile)
{
    ConfigFixture setup;
    // "certificate bytes" in Base64, from Python's base64 module.
    auto manager =
        setup.make("[Server]\nInline=base64:Y2VydGlmaWNhdGUgYnl0ZXM=\nBroken=base64:%%%\nNamed=certs/server.pem\n");
    auto inlineFile = manager->findConfiguredFile("Server", "Inline");
    ASSERT_TRUE(inlineFile);
    EXPECT_EQ(inlineFile->content(), "certificate bytes");
    // The setting is present, so there is a file object, but text that does not decode gives
    // neither data nor a path. It must not be taken for a file name.
    auto broken = manager->findConfiguredFile("Server", "Broken");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->inlineData());
    EXPECT_FALSE(broken->configuredPath());
    auto named = manager->findConfiguredFile("Server", "Named");
    ASSERT_TRUE(named);
    // The file is created after the lookup, which shows that the content is read when asked for,
    // from a path relative to the INI file's folder.
    std::filesystem::create_directories(setup.dir / "certs");
    writeFile(setup.dir / "certs" / "server.pem", "PEM");
    EXPECT_EQ(named->content(), "PEM");
    EXPECT_FALSE(manager->findConfiguredFile("Server", "Missing"));
}

TEST(ConfigurationManager, PeriodicSynchronisationTellsListenersOfAnEditedFile)
{
    ConfigFixture setup;
    auto manager = setup.make("[Server]\nPort=1\nSyncConfigurationInterval=5m\n");
    const auto loadedAt = configtest::modificationTime(setup.dir / "VqServer.ini");
    auto listener = std::make_shared<CountingListener>();
    manager->addListener(listener);

    vqtest::FakePeriodicScheduler scheduler;
    // Taken before the task is set up, so the first run must lie at least one full interval after
    // it, however slow the test is.
    const auto before = utils::nowTicks();
    manager->setupSyncTask(&scheduler, vqtest::realTime());
    ASSERT_TRUE(scheduler.latest());
    EXPECT_STREQ(scheduler.latest()->getName(), "SyncConfiguration");
    // Five minutes are 300 seconds, and 300 x 10,000,000 ticks make 3,000,000,000.
    EXPECT_EQ(scheduler.latest()->interval(), utils::Ticks(3'000'000'000));
    ASSERT_TRUE(scheduler.latest()->firstRun());
    EXPECT_GE(*scheduler.latest()->firstRun(), before + utils::Ticks(3'000'000'000));

    writeFile(setup.dir / "VqServer.ini", "[Server]\nPort=2\n");
    configtest::setModificationTime(setup.dir / "VqServer.ini", loadedAt + 60);
    // Runs the task's body by hand instead of waiting for the interval.
    scheduler.latest()->body()();
    EXPECT_EQ(listener->lastPort, 2);
    // One call came at registration and one for the edit.
    EXPECT_EQ(listener->calls, 2);

    ConfigFixture defaults;
    auto plain = defaults.make("");
    plain->setupSyncTask(&scheduler, vqtest::realTime());
    // Without the setting the interval is 600,000,000 ticks, which is one minute.
    EXPECT_EQ(scheduler.latest()->interval(), utils::Ticks(600'000'000));
}

// A relative path is joined to the INI file's folder, and an absolute one is only tidied, so
// /etc/x/../y.pem becomes /etc/y.pem. Inline base64 data is no path and passes unchanged.
TEST(ConfigurationManager, PathSettingsLieBesideTheIniFile)
{
    ConfigFixture setup;
    auto manager = setup.make("[Server]\nCert=certs/server.pem\nAbsolute=/etc/x/../y.pem\nKept=/etc/ssl/a.pem\n"
                              "Inline=base64:QUJD\nEmpty=\n");
    const std::string folder = std::filesystem::canonical(setup.dir.path()).string();
    EXPECT_EQ(manager->findPathAtPath("Server.Cert"), folder + "/certs/server.pem");
    EXPECT_EQ(manager->findPathAtPath("Server.Absolute"), "/etc/y.pem");
    EXPECT_EQ(manager->findPathAtPath("Server.Kept"), "/etc/ssl/a.pem");
    EXPECT_EQ(manager->findPathAtPath("Server.Inline"), "base64:QUJD");
    EXPECT_EQ(manager->findPathAtPath("Server.Missing"), std::nullopt);
    // Where findPathAtPath reports a missing setting as nothing, this call places the default
    // beside the INI file, and does the same for an empty one.
    EXPECT_EQ(manager->getPathAtPath("Server.Missing", "FrontendQueries"), folder + "/FrontendQueries");
    EXPECT_EQ(manager->getPathAtPath("Server.Empty", "FrontendQueries"), folder + "/FrontendQueries");
}

TEST(ConfigurationManager, DataFolderRecordedInTheMachineRegistry)
{
    ConfigFixture setup;
    const auto recorded = setup.dir / "recorded";
    // The registry file lies in the data directory that the fake locations report. The recorded
    // folder is used here because the INI file names none.
    platform::Registry registry(setup.dir / "data" / "registry.dat");
    ASSERT_TRUE(registry.writeString("Software\\Korvan\\Sentivar\\Server\\CurrentVersion\\Info", "AppDataDir",
                                     recorded.string()));
    auto manager = setup.make("");
    EXPECT_EQ(manager->appDataDirectory(true), recorded);
    // The test never creates this folder, so its existence shows that the call above did.
    EXPECT_TRUE(std::filesystem::is_directory(recorded));
}

// Four threads read while this one rewrites and reloads the file 200 times. A reader may see the
// port of one version with the name of the next, since these are separate calls, but each value
// must be whole and the defaults must not show through.
TEST(ConfigurationManager, ReadersSeeWholeValuesWhileTheFileIsReloaded)
{
    ConfigFixture setup;
    auto manager = setup.make("[Server]\nPort=1\nName=one\n");
    auto stamp = configtest::modificationTime(setup.dir / "VqServer.ini");
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!done.load())
            {
                const int port = manager->getIntAtPath("Server.Port", -1);
                const std::string name = manager->getStringAtPath("Server.Name", "");
                if ((port != 1 && port != 2) || (name != "one" && name != "two"))
                    ++wrong;
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        // The file starts with port 1 and round 0 writes port 2, so every round changes the
        // content.
        writeFile(setup.dir / "VqServer.ini",
                  round % 2 ? "[Server]\nPort=1\nName=one\n" : "[Server]\nPort=2\nName=two\n");
        // The time moves on by a second in each round, so a rewrite counts as newer even when many
        // rounds fit into one real second.
        configtest::setModificationTime(setup.dir / "VqServer.ini", ++stamp);
        manager->synchronize();
    }
    // The readers loop until this is set, so it must come before the joins.
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}
