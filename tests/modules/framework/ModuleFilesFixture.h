#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/framework/KorvanModulesFramework.h"
#include "modules/framework/ProcessFramework.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "support/ModuleCatalogs.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace vqtest
{
// Module files written with the project's packer and trusted through the catalog the packer writes beside each,
// signed with the build's module key, as a modules directory looks on a server.
class ModuleFilesFixture : public ::testing::Test
{
protected:
    std::filesystem::path modulesDir() const { return m_temp.path() / "modules"; }

    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    static std::string packer() { return std::string("/usr/bin/python3 ") + VQ_SOURCE_DIR + "/scripts/pack-module"; }

    // Packs "<modules>/<name>/<build>/<name>.dll" with the given documents (id -> XML text) and returns its path.
    std::filesystem::path packModule(const std::string& name, std::uint32_t build, const std::string& version,
                                     const std::map<std::uint32_t, std::string>& documents = {})
    {
        const std::filesystem::path file = modulesDir() / name / std::to_string(build) / (name + ".dll");
        std::string command = packer() + " pack --build " + std::to_string(build) + " --version " + quoted(version);
        for (const auto& [id, text] : documents)
        {
            const std::filesystem::path source = m_temp.path() / ("doc-" + std::to_string(m_documents++) + ".xml");
            std::ofstream(source, std::ios::binary) << text;
            command += " --resource " + std::to_string(id) + "=" + quoted(source.string());
        }
        run(command + " " + quoted(file.string()));
        return file;
    }

    // Puts the catalog that lists the given files beside each of them.
    static void trust(const std::vector<std::filesystem::path>& files)
    {
        ASSERT_TRUE(vqtest::catalogModuleFiles(files));
    }

    // The check the server makes of its module files, with the build's roots.
    std::shared_ptr<korvan_modules_framework::SignedModuleVerifier> moduleVerifier()
    {
        return std::make_shared<korvan_modules_framework::SignedModuleVerifier>(vqtest::buildModuleRoots(), reporter,
                                                                                vqtest::realTime());
    }

    std::shared_ptr<korvan_modules_framework::KorvanModulesFramework>
    makeFramework(const std::vector<std::uint32_t>& ids, std::optional<std::filesystem::path> staticDir = {})
    {
        auto framework = std::make_shared<korvan_modules_framework::KorvanModulesFramework>(
            reporter, modulesDir(), std::move(staticDir), ids, moduleVerifier());
        korvan_modules_framework::swapMessageHandler(framework);
        return framework;
    }

    void TearDown() override { korvan_modules_framework::swapMessageHandler(nullptr); }

    TempDir m_temp{"vq-modules"};
    RecordingReporter reporter;
    int m_documents = 0;
};
}  // namespace vqtest
