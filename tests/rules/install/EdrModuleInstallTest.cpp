/*
 * Runs the content update end to end: module files are built by the packer script, loaded by the
 * modules framework and installed into the test database by TranslationUpdater. pack() writes the
 * files and must come first, framework() catalogs and loads them, and makeEdrModuleProvider()
 * gives the updater access to the loaded data module. The outcome is read from the database, the
 * log and the number of change notifications.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "modules/framework/KorvanModulesFramework.h"
#include "modules/framework/ProcessFramework.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/install/EdrModuleDocuments.h"
#include "rules/translations/TranslationUpdater.h"
#include "support/ModuleCatalogs.h"
#include "support/RulesContentFixture.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{

// Tells an update that changed the stored content, with one call, from a skipped one, with none.
class CountingChanges : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

// Keeps the shell from splitting or expanding a path. The text itself must not contain a single
// quote.
std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// The content update over a data module file packed with the project's packer and opened by the module
// framework, as a server finds it in its modules directory.
class EdrModuleInstallTest : public vqtest::RulesContentTest
{
protected:
    // An area the updater asks for has to be named in this list.
    rules::TranslationUpdater::ModuleAreasSupplier moduleAreas()
    {
        return da::supplyDataAreas<da::IConfigurationData, da::IStoredRulesData, da::IRulesEditingData,
                                   da::IObjectTagsData, da::IContentTranslationsData, da::IGroupsData>(factory);
    }

    // Packs one module into the directory layout the framework searches: modcore with build 3
    // becomes modules/modcore/3/modcore.dll. Each map key becomes the resource number of its
    // document. A failed packer run is reported but does not stop the test, so the path is
    // returned in either case.
    std::filesystem::path pack(const std::string& name, std::uint32_t build,
                               const std::map<std::uint32_t, std::string>& documents)
    {
        const auto file = modules() / name / std::to_string(build) / (name + ".dll");
        std::string command = std::string("/usr/bin/python3 ") + VQ_SOURCE_DIR + "/scripts/pack-module pack --build " +
                              std::to_string(build) + " --version '1.0'";
        for (const auto& [id, text] : documents)
        {
            const auto source = temp.path() / ("doc-" + std::to_string(id) + ".xml");
            // The temporary stream is closed at the end of this statement, so the document is
            // complete on disk before the packer reads it. Binary mode keeps its bytes as given.
            std::ofstream(source, std::ios::binary) << text;
            command += " --resource " + std::to_string(id) + "=" + quoted(source.string());
        }
        EXPECT_EQ(std::system((command + " " + quoted(file.string())).c_str()), 0) << command;
        return file;
    }

    std::shared_ptr<korvan_modules_framework::KorvanModulesFramework>
    framework(const std::vector<std::filesystem::path>& files)
    {
        // The files must exist and be cataloged before loadModules() runs, as the framework is
        // given a verifier for signed modules.
        EXPECT_TRUE(vqtest::catalogModuleFiles(files));
        auto result = std::make_shared<korvan_modules_framework::KorvanModulesFramework>(
            moduleLog, modules(), std::nullopt,
            korvan_modules_framework::KorvanModulesFramework::applicationModuleIds(false, false),
            std::make_shared<korvan_modules_framework::SignedModuleVerifier>(vqtest::buildModuleRoots(), moduleLog,
                                                                             vqtest::realTime()));
        // The handler is global, not part of the fixture, which is why TearDown() has to reset it.
        korvan_modules_framework::swapMessageHandler(result);
        result->loadModules();
        return result;
    }

    // Runs before the fixture's members are destroyed, so the global handler no longer holds a
    // framework that was built with their log and directory.
    void TearDown() override { korvan_modules_framework::swapMessageHandler(nullptr); }

    std::filesystem::path modules() const { return temp.path() / "modules"; }

    vqtest::TempDir temp{"vq-edrmod"};
    vqtest::RecordingReporter moduleLog;
    CountingChanges changes;
};

TEST_F(EdrModuleInstallTest, TheModulesDocumentsAreInstalledThroughTheFramework)
{
    const auto core = pack("modcore", 3, {});
    // Resource 1 carries the rules and resource 7 the technique names. The other documents are
    // left out, and the update must go on without them: the missing tag localization only shows up
    // as a log line.
    const auto data =
        pack("modedr", 1300,
             {{1, "<?xml version=\"1.0\" encoding=\"utf-8\"?><rules><rule><description><name>Shipped</name>"
                  "<category>C</category><guid>33333333-0000-0000-0000-000000000001</guid><severity>75</severity>"
                  "</description><definition><message>m</message></definition><actions><action name='KillProcess'/>"
                  "</actions></rule></rules>"},
              {7, "<mitres><mitre id='T1059'>Command and Scripting Interpreter</mitre></mitres>"}});
    auto modulesFramework = framework({core, data});

    rules::TranslationUpdater::updateFromEdrServerModule(log, changes, rules::makeEdrModuleProvider(*modulesFramework),
                                                         moduleAreas(), nullptr, false, false,
                                                         utils::defaultTimeSource());

    // The severity comes from the rule's XML, while the build number is the 1300 given to the
    // packer.
    EXPECT_EQ(query("SELECT name, severity_score, build_number FROM rules"), "Shipped\t75\t1300\n");
    EXPECT_EQ(query("SELECT name FROM mitre_techniques"), "Command and Scripting Interpreter\n");
    // The installed build is stored in the configuration; the second run below finds the same 1300
    // in the module and stops.
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'edrServerDataModuleBuild'"), "1300\n");
    EXPECT_TRUE(log.contains("Did not found tags localization."));
    EXPECT_EQ(changes.calls, 1);

    // The same build again: nothing to do.
    log.clear();
    rules::TranslationUpdater::updateFromEdrServerModule(log, changes, rules::makeEdrModuleProvider(*modulesFramework),
                                                         moduleAreas(), nullptr, false, false,
                                                         utils::defaultTimeSource());
    EXPECT_TRUE(log.contains("EdrServer module is up to date or was force-skipped"));
    // Still 1 from the first run: an update that is skipped must not announce a change.
    EXPECT_EQ(changes.calls, 1);
}

TEST_F(EdrModuleInstallTest, WithoutTheDataModuleNothingIsInstalled)
{
    const auto core = pack("modcore", 3, {});
    // Only modcore is in the modules directory, so the provider has no data module to offer. The
    // update has to end with a log entry, leaving the rules table empty and sending no
    // notification.
    auto modulesFramework = framework({core});
    rules::TranslationUpdater::updateFromEdrServerModule(log, changes, rules::makeEdrModuleProvider(*modulesFramework),
                                                         moduleAreas(), nullptr, true, false,
                                                         utils::defaultTimeSource());
    EXPECT_TRUE(log.contains("dynamic_rules_data error. Cant' get EdrServer module. EdrServer module update skipped"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "0\n");
    EXPECT_EQ(changes.calls, 0);
}

}  // namespace
