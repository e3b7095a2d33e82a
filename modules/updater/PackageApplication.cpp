#include "modules/updater/PackageApplication.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>

#include "corelib/runtime/Base64Codec.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "modules/updater/DifferencePatcher.h"
#include "modules/updater/IniSection.h"
#include "modules/updater/ModuleSwapList.h"
#include "modules/updater/PackageChains.h"
#include "modules/updater/PackageContainer.h"
#include "modules/updater/PackageScan.h"
#include "modules/updater/SigningKeyAge.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/UpdateUrl.h"
#include "modules/updater/VersionFile.h"
#include "modules/updater/VersionFileFetcher.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr std::size_t kInlineValueLength = 80;

bool isChannelOrReserved(const std::string& name)
{
    for (std::string_view prefix : {"CONTINUOUS_", "PRELIMINARY_", "REVERSE_"})
        if (boost::algorithm::istarts_with(name, prefix))
            return true;
    for (std::string_view reserved : {"VER", "HOSTS", "LINKS", "SERVERS", "LB"})
        if (boost::algorithm::iequals(name, reserved))
            return true;
    return false;
}

std::optional<std::uint64_t> buildNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 19 || text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(*text);
}

std::string folderRoot(const std::string& folder)
{
    const std::size_t scheme = folder.find("://");
    return scheme == std::string::npos ? folder : folder.substr(0, folder.find('/', scheme + 3));
}

bool readPackageFile(const std::filesystem::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writePayload(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
}

// A file the version file carries itself is named by its section, whose name begins with "data".
bool isInlineName(const std::string& address)
{
    return boost::algorithm::istarts_with(address, "data");
}

std::string locationOf(const std::string& address, const std::string& server)
{
    return isInlineName(address) ? address : resolveLocation(address, server, folderRoot(server));
}

// The file a section carries: its values data0000, data0001, ... up to the first missing or empty one, each of at
// most 80 characters, joined, are the Base64 text of the file's bytes.
std::uint32_t inlineFileBytes(const FetchedVersionFile& file, const std::string& sectionName, std::uint64_t maxBytes,
                              std::string& bytes)
{
    bytes.clear();
    const VersionFile parsed = VersionFile::parse(file.content);
    const VersionFile::Section* section = parsed.section(sectionName);
    if (section == nullptr)
        return package::kWrongPackage;
    std::string text;
    for (int index = 0; index <= 9999; ++index)
    {
        char key[16];
        std::snprintf(key, sizeof key, "data%04d", index);
        const std::optional<std::string> value = sectionValue(*section, key);
        if (!value || value->empty())
            break;
        text += value->substr(0, kInlineValueLength);
    }
    std::string decoded(text.size() / 4 * 3 + 3, '\0');
    std::size_t size = 0;
    if (!corelib::base64Decode(text.data(), text.size(), decoded.data(), decoded.size(), &size))
        return package::kBadInlineData;
    if (size > maxBytes)
        return package::kTooLarge;
    decoded.resize(size);
    bytes = std::move(decoded);
    return 0;
}

std::uint32_t writeInlineFile(const FetchedVersionFile& file, const std::string& sectionName,
                              const std::filesystem::path& destination, std::uint64_t maxBytes)
{
    std::string bytes;
    if (const std::uint32_t read = inlineFileBytes(file, sectionName, maxBytes, bytes); read != 0)
        return read;
    return writePayload(destination, bytes) ? 0 : package::kCannotCreate;
}

// The file of an address, downloaded or carried by the version file.
std::uint32_t produceFile(const FetchedVersionFile& file, const std::string& address, UpdateDownloader& downloader,
                          const std::filesystem::path& destination)
{
    if (isInlineName(address))
        return writeInlineFile(file, address, destination, downloader.maxBytes());
    return downloader.fetchToFileWithRetry(address, destination);
}

// The catalog a module section names as its signature. It is delivered as a signed update file, checked as the
// packages are (the update roots, the signer's name, no key older than the newest accepted), and only its signed
// content is kept: the catalog check, which is costly on a hostile catalog, sees nothing the update signer did not
// sign. Signature files are small, so one is fetched whole into memory under their own bound.
std::uint32_t fetchSignatureFile(const FetchedVersionFile& file, const std::string& address,
                                 UpdateDownloader& downloader, const UpdateFileVerifier& verifier,
                                 std::int64_t minimumSince, VerifiedUpdateFile& catalog)
{
    std::string bytes;
    const std::uint64_t limit = downloader.maxBytes(DownloadKind::kSignatureFile);
    const std::uint32_t produced = isInlineName(address)
                                       ? inlineFileBytes(file, address, limit, bytes)
                                       : downloader.fetch(address, bytes, false, DownloadKind::kSignatureFile);
    if (produced != 0)
        return produced;
    std::optional<VerifiedUpdateFile> verified = verifier.verify(bytes, minimumSince);
    if (!verified)
        return package::kSignatureInvalid;
    catalog = std::move(*verified);
    return 0;
}

// The checked payload of one downloaded package: a package of the module and the step's build, and for a difference
// package the build it applies to.
struct CheckedPackage
{
    std::string payload;
    std::int64_t signerSince = 0;
    // The build a difference package's header says it applies to; -1 when it names none.
    std::int64_t base = -1;
};

std::uint32_t checkPackage(const std::string& bytes, const std::string& fileName, const PackageStep& step,
                           const UpdateFileVerifier& verifier, std::int64_t minimumSince, CheckedPackage& checked)
{
    const std::optional<VerifiedUpdateFile> verified = verifier.verify(bytes, minimumSince);
    if (!verified)
        return package::kSignatureInvalid;
    PackageContainer container;
    if (const std::uint32_t read = readPackageContainer(verified->content, container); read != 0)
        return read;
    const std::optional<std::uint64_t> build = buildNumber(container.header.value("update_info", "build"));
    const std::optional<std::string> headerFile = container.header.value("update_info", "filename");
    // A package is what the version file offered: a signed package of another module or build is not.
    if (build != step.build || !headerFile || !boost::algorithm::iequals(*headerFile, fileName))
        return package::kWrongPackage;
    if (step.level > 0)
    {
        const std::optional<std::uint64_t> base = buildNumber(container.header.value("update_info", "base"));
        checked.base = base ? static_cast<std::int64_t>(*base) : -1;
    }
    checked.payload = std::move(container.payload);
    checked.signerSince = verified->signerSince;
    return 0;
}

// What producing one module file from its packages gave.
struct ProducedModule
{
    std::uint32_t code = 0;
    std::string content;
    std::uint64_t build = 0;
    std::int64_t newestSince = 0;
    // The step whose build was reached last; its signature file goes beside the module file as its catalog.
    const PackageStep* reached = nullptr;
};

// Runs the steps on top of the content of a build: each package is fetched and checked, a full package replaces
// the content and a difference package is applied to it. A difference package that names another base than the
// build reached ends the chain before it; a damaged or badly signed package fails the whole.
// A kept package of the module for the step: the same build, and for a difference package the same base.
std::optional<std::filesystem::path> localCopy(const ComponentList& local, const std::string& fileName,
                                               const PackageStep& step)
{
    for (const ComponentInfo& record : local.items)
        if (!record.removed() && boost::algorithm::iequals(record.fileName, fileName) && record.build == step.build &&
            (step.level > 0 ? record.level > 0 && record.base == step.base : record.level == 0))
            return std::filesystem::path(record.file);
    return std::nullopt;
}

// The module file kept as the base of that build: one whose header was read in base_nonnups, else the one the
// reverse channel rebuilt.
std::filesystem::path keptBasePath(const ComponentList& local, const std::filesystem::path& workFolder,
                                   const std::string& fileName, std::uint64_t build)
{
    const std::string type = std::filesystem::path(fileName).stem().string();
    for (const ComponentInfo& record : local.items)
        if (!record.removed() && (record.flags & component_flag::kFromHeader) != 0 &&
            record.category == component_category::kModule && record.platform == kThisPlatform &&
            record.build == build && boost::algorithm::iequals(record.type, type))
            return record.file;
    return keptBaseFile(workFolder, fileName, build);
}

// The builds of the module kept as bases, either way.
std::vector<std::uint64_t> keptBuilds(const ComponentList& local, const std::filesystem::path& workFolder,
                                      const std::string& fileName)
{
    std::vector<std::uint64_t> builds = keptBaseBuilds(workFolder, fileName);
    const std::string type = std::filesystem::path(fileName).stem().string();
    for (const ComponentInfo& record : local.items)
        if (!record.removed() && (record.flags & component_flag::kFromHeader) != 0 &&
            record.category == component_category::kModule && record.platform == kThisPlatform &&
            boost::algorithm::iequals(record.type, type) &&
            std::find(builds.begin(), builds.end(), record.build) == builds.end())
            builds.push_back(record.build);
    return builds;
}

ProducedModule runSteps(const FetchedVersionFile& file, const std::vector<PackageStep>& steps,
                        const std::string& fileName, std::string content, std::uint64_t build,
                        UpdateDownloader& downloader, const UpdateFileVerifier& verifier,
                        const std::filesystem::path& downloads, const std::string& stem, std::int64_t minimumSince,
                        const ComponentList& local)
{
    ProducedModule produced;
    produced.content = std::move(content);
    produced.build = build;
    for (std::size_t index = 0; index < steps.size(); ++index)
    {
        const PackageStep& step = steps[index];
        std::string bytes;
        std::error_code error;
        // A kept copy is checked like a download; one that does not read is fetched anew.
        if (const std::optional<std::filesystem::path> kept = localCopy(local, fileName, step);
            !kept || !readPackageFile(*kept, bytes))
        {
            const std::filesystem::path nup = downloads / (stem + "_" + std::to_string(index) + ".dll.nup");
            std::filesystem::remove(nup, error);
            if (const std::uint32_t fetched = produceFile(file, locationOf(step.address, file.server), downloader, nup);
                fetched != 0)
            {
                produced.code = fetched;
                return produced;
            }
            if (!readPackageFile(nup, bytes))
            {
                produced.code = package::kWriteFailed;
                return produced;
            }
            std::filesystem::remove(nup, error);
        }
        CheckedPackage checked;
        if (const std::uint32_t code = checkPackage(bytes, fileName, step, verifier, minimumSince, checked); code != 0)
        {
            produced.code = code;
            return produced;
        }
        if (step.level > 0)
        {
            if (checked.base < 0 || static_cast<std::uint64_t>(checked.base) != produced.build)
                break;
            std::string patched;
            if (const std::uint32_t code =
                    applyDifference(produced.content, checked.payload, downloader.maxBytes(), patched);
                code != 0)
            {
                produced.code = code;
                return produced;
            }
            produced.content = std::move(patched);
        }
        else
            produced.content = std::move(checked.payload);
        produced.build = step.build;
        produced.reached = &step;
        produced.newestSince = std::max(produced.newestSince, checked.signerSince);
    }
    return produced;
}

// The module file of a chain: from the installed build when the chain allows it, else (and when that fails because
// the installed file is not the one the difference was made for, or leads nowhere) from the full package.
ProducedModule produceModule(const FetchedVersionFile& file, const ModuleOffer& offer, const ModuleChain& chain,
                             std::uint64_t installed, const std::filesystem::path& modulesFolder,
                             UpdateDownloader& downloader, const UpdateFileVerifier& verifier,
                             const std::filesystem::path& downloads, const std::string& stem, std::int64_t minimumSince,
                             const ComponentList& local, const std::filesystem::path& keptBases)
{
    if (!chain.fromInstalled.empty())
    {
        std::string base;
        const std::filesystem::path baseFile = chain.fromBuild == installed
                                                   ? modulesFolder / std::filesystem::path(offer.fileName).stem() /
                                                         std::to_string(installed) / offer.fileName
                                                   : keptBasePath(local, keptBases, offer.fileName, chain.fromBuild);
        if (readPackageFile(baseFile, base))
        {
            ProducedModule produced =
                runSteps(file, chain.fromInstalled, offer.fileName, std::move(base), chain.fromBuild, downloader,
                         verifier, downloads, stem + "i", minimumSince, local);
            if (produced.code == 0 && produced.build > installed)
                return produced;
            if (produced.code != 0 && produced.code != patch::kBaseMismatch)
                return produced;
            // A kept base that is not the build it was rebuilt as is rebuilt again by the next reverse package.
            std::error_code error;
            if (produced.code == patch::kBaseMismatch && chain.fromBuild != installed)
                std::filesystem::remove(baseFile, error);
        }
    }
    return runSteps(file, chain.full, offer.fileName, std::string(), 0, downloader, verifier, downloads, stem,
                    minimumSince, local);
}
// Rebuilds, from the installed build, the older builds the reverse channel offers, and keeps them as bases for
// continuous packages. A package that fails leaves nothing behind; the installation does not depend on it.
void storeReverseBases(const FetchedVersionFile& file, const PackageChains& chains, const ComponentList& local,
                       UpdateDownloader& downloader, const UpdateFileVerifier& verifier,
                       const std::filesystem::path& workFolder, const std::filesystem::path& modulesFolder,
                       const std::filesystem::path& downloads, std::int64_t minimumSince)
{
    for (const ComponentInfo& record : chains.reverse().items)
    {
        const std::uint64_t installed = newestInstalledBuild(modulesFolder, record.fileName);
        const std::filesystem::path kept = keptBaseFile(workFolder, record.fileName, record.build);
        std::error_code error;
        if (record.base < 0 || installed == 0 || static_cast<std::uint64_t>(record.base) != installed ||
            std::filesystem::exists(kept, error))
            continue;
        std::string base;
        if (!readPackageFile(modulesFolder / std::filesystem::path(record.fileName).stem() / std::to_string(installed) /
                                 record.fileName,
                             base))
            continue;
        PackageStep step;
        step.address = record.file;
        step.build = record.build;
        step.base = record.base;
        step.level = std::max(record.level, 1);
        const ProducedModule produced = runSteps(file, {step}, record.fileName, std::move(base), installed, downloader,
                                                 verifier, downloads, "reverse", minimumSince, local);
        if (produced.code != 0 || produced.build != record.build)
            continue;
        std::filesystem::create_directories(kept.parent_path(), error);
        if (!writePayload(kept, produced.content))
            std::filesystem::remove(kept, error);
    }
}
// A module the application will produce: its offer, the installed build it starts from (0 when the host
// installs afresh) and its chain.
struct PlannedModule
{
    ModuleOffer offer;
    std::uint64_t installed = 0;
    ModuleChain chain;
};

std::vector<PlannedModule> planModules(const FetchedVersionFile& file, const PackageChains& chains,
                                       const ComponentList& local, const std::filesystem::path& workFolder,
                                       const std::filesystem::path& modulesFolder, const InstallChecks* checks)
{
    const bool afresh = checks != nullptr && checks->installAfresh;
    std::vector<PlannedModule> plan;
    for (const ModuleOffer& offer : moduleOffers(file))
    {
        const std::uint64_t installed = afresh ? 0 : newestInstalledBuild(modulesFolder, offer.fileName);
        ModuleChain chain = chains.chainFor(offer.section, installed, keptBuilds(local, workFolder, offer.fileName));
        ModuleOffer newest = offer;
        newest.build = std::max(offer.build, chain.target);
        if (afresh ? isInstalled(modulesFolder, newest) : !isWanted(modulesFolder, newest))
            continue;
        if (!offer.groups.empty() && checks != nullptr && checks->inGroups && !checks->inGroups(offer.groups))
            continue;
        plan.push_back({offer, installed, std::move(chain)});
    }
    return plan;
}

// What the planned modules and the reverse channel will fetch: the packages neither kept on disk nor carried by the
// version file.
struct PlannedDownload
{
    std::uint64_t bytes = 0;
    std::size_t downloads = 0;
};

PlannedDownload plannedDownload(const FetchedVersionFile& file, const PackageChains& chains,
                                const std::vector<PlannedModule>& plan, const ComponentList& local,
                                const std::filesystem::path& workFolder, const std::filesystem::path& modulesFolder)
{
    const VersionFile parsed = VersionFile::parse(file.content);
    PlannedDownload planned;
    for (const PlannedModule& module : plan)
    {
        // The chain from the installed build is taken when its base is there; otherwise the full chain.
        const ModuleChain& chain = module.chain;
        const std::string& fileName = module.offer.fileName;
        std::error_code error;
        const bool fromInstalled =
            !chain.fromInstalled.empty() &&
            std::filesystem::is_regular_file(chain.fromBuild == module.installed
                                                 ? modulesFolder / std::filesystem::path(fileName).stem() /
                                                       std::to_string(module.installed) / fileName
                                                 : keptBasePath(local, workFolder, fileName, chain.fromBuild),
                                             error);
        for (const PackageStep& step : fromInstalled ? module.chain.fromInstalled : module.chain.full)
        {
            if (isInlineName(step.address) || localCopy(local, module.offer.fileName, step))
                continue;
            ++planned.downloads;
            const VersionFile::Section* section = parsed.section(step.section);
            if (section == nullptr)
                continue;
            planned.bytes += buildNumber(sectionValue(*section, "size")).value_or(0);
        }
    }
    // The reverse channel's packages that will rebuild an older build from the one installed by then.
    for (const ComponentInfo& record : chains.reverse().items)
    {
        std::uint64_t installed = newestInstalledBuild(modulesFolder, record.fileName);
        for (const PlannedModule& module : plan)
            if (boost::algorithm::iequals(module.offer.fileName, record.fileName))
                installed = std::max(module.offer.build, module.chain.target);
        PackageStep step;
        step.build = record.build;
        step.base = record.base;
        step.level = std::max(record.level, 1);
        std::error_code error;
        if (record.base < 0 || installed == 0 || static_cast<std::uint64_t>(record.base) != installed ||
            std::filesystem::exists(keptBaseFile(workFolder, record.fileName, record.build), error) ||
            isInlineName(record.file) || localCopy(local, record.fileName, step))
            continue;
        ++planned.downloads;
        planned.bytes += static_cast<std::uint64_t>(std::max(record.size, 0));
    }
    return planned;
}
}  // namespace

std::string packageLocation(const std::string& address, const std::string& server)
{
    return locationOf(address, server);
}

std::vector<ModuleOffer> moduleOffers(const FetchedVersionFile& file)
{
    std::vector<ModuleOffer> offers;
    const VersionFile parsed = VersionFile::parse(file.content);
    for (const VersionFile::Section& section : parsed.sections())
    {
        if (isChannelOrReserved(section.name))
            continue;
        const std::optional<std::uint64_t> build = buildNumber(sectionValue(section, "build"));
        const std::optional<std::string> fileName = sectionValue(section, "filename");
        const std::optional<std::string> address = sectionValue(section, "file");
        const std::optional<std::string> reference = sectionValue(section, "ver");
        if (!build || !fileName || fileName->empty() || !address || address->empty() ||
            (reference && !reference->empty()))
            continue;
        // A difference package is a step of its module's chain, not an offer of its own.
        if (const std::optional<std::string> level = sectionValue(section, "level");
            level && ini::parseInteger(korvan_modules_framework::utf8ToUtf16(*level)) > 0)
            continue;
        // Program components, engines and the like are no modules, and other platforms' builds are not ours.
        const std::optional<std::string> category = sectionValue(section, "category");
        const std::optional<std::string> platform = sectionValue(section, "platform");
        if ((category && !boost::algorithm::iequals(*category, "dll")) ||
            (platform && !boost::algorithm::iequals(*platform, "x64")))
            continue;
        const std::string signature = sectionValue(section, "signature").value_or(std::string());
        offers.push_back({section.name, *fileName, *build, locationOf(*address, file.server),
                          signature.empty() ? std::string() : locationOf(signature, file.server),
                          sectionValue(section, "group").value_or(std::string())});
    }
    return offers;
}

bool isInstalled(const std::filesystem::path& modulesFolder, const ModuleOffer& offer)
{
    const std::filesystem::path target =
        modulesFolder / std::filesystem::path(offer.fileName).stem() / std::to_string(offer.build) / offer.fileName;
    std::error_code error;
    return std::filesystem::is_regular_file(target, error) && std::filesystem::file_size(target, error) > 0 && !error;
}

bool isWanted(const std::filesystem::path& modulesFolder, const ModuleOffer& offer)
{
    if (isInstalled(modulesFolder, offer))
        return false;
    const std::filesystem::path moduleFolder = modulesFolder / std::filesystem::path(offer.fileName).stem();
    std::error_code error;
    for (std::filesystem::directory_iterator it(moduleFolder, error), end; !error && it != end; it.increment(error))
    {
        const std::optional<std::uint64_t> build = buildNumber(it->path().filename().string());
        ModuleOffer installed = offer;
        installed.build = build.value_or(0);
        if (build && *build > offer.build && isInstalled(modulesFolder, installed))
            return false;
    }
    return true;
}

ApplicationResult applyPackages(const FetchedVersionFile& file, UpdateDownloader& downloader,
                                const UpdateFileVerifier& verifier, const std::filesystem::path& workFolder,
                                const std::filesystem::path& modulesFolder, SigningKeyAge* keyAge,
                                const InstallChecks* checks)
{
    ApplicationResult result;
    if (!file.verified)
    {
        result.code = package::kUnverifiedList;
        return result;
    }
    ModuleSwapList swaps(modulesFolder);
    const std::int64_t minimumSince = keyAge == nullptr ? 0 : keyAge->minimum();
    std::int64_t newestSince = 0;
    const std::filesystem::path downloads = makeUniqueFolder(workFolder, "pkg_%08X");
    if (downloads.empty())
    {
        result.code = swap::kNoUniqueName;
        return result;
    }
    const auto finish = [&](std::uint32_t code) {
        std::error_code error;
        std::filesystem::remove_all(downloads, error);
        result.leftovers = swaps.removeWorkFolders();
        result.code = code;
        return result;
    };

    std::vector<std::size_t> moduleEntries;
    const PackageChains chains(file.content, downloads);
    ComponentList local;
    scanDownloadFolder(workFolder, local, verifier, downloader.maxBytes());
    if (checks != nullptr && checks->addKeptBases)
        checks->addKeptBases(local);
    const bool afresh = checks != nullptr && checks->installAfresh;
    const std::vector<PlannedModule> plan = planModules(file, chains, local, workFolder, modulesFolder, checks);
    // The host hears what the whole download comes to, and may refuse it, before the first byte is fetched.
    const PlannedDownload planned = plannedDownload(file, chains, plan, local, workFolder, modulesFolder);
    if (checks != nullptr && checks->confirmDownload)
        if (const std::uint32_t answer = checks->confirmDownload(planned.bytes); answer != 0)
            return finish(answer);
    if (!plan.empty() && checks != nullptr && checks->applying)
        checks->applying(plan.size());
    for (const PlannedModule& planEntry : plan)
    {
        const ModuleOffer& offer = planEntry.offer;
        const std::uint64_t installed = planEntry.installed;
        const ModuleChain& chain = planEntry.chain;
        const std::size_t index = moduleEntries.size();
        ProducedModule module =
            produceModule(file, offer, chain, installed, modulesFolder, downloader, verifier, downloads,
                          "zelk" + std::to_string(index), minimumSince, local, workFolder);
        if (module.code != 0)
            return finish(module.code);
        // A chain that broke off before the installed build brings nothing new.
        if (module.build <= installed || module.reached == nullptr)
            continue;
        newestSince = std::max(newestSince, module.newestSince);
        const std::filesystem::path produced = downloads / ("module" + std::to_string(index));
        if (!writePayload(produced, module.content))
            return finish(package::kWriteFailed);
        moduleEntries.push_back(swaps.size());
        if (const std::uint32_t staged = swaps.stage(produced, offer.fileName, module.build); staged != 0)
            return finish(staged);
        if (checks != nullptr && checks->appliedOne)
            checks->appliedOne();
        const std::string signatureAddress =
            module.reached->signature.empty() ? std::string() : locationOf(module.reached->signature, file.server);
        if (signatureAddress.empty())
            continue;
        VerifiedUpdateFile catalog;
        if (const std::uint32_t fetched =
                fetchSignatureFile(file, signatureAddress, downloader, verifier, minimumSince, catalog);
            fetched != 0)
            return finish(fetched);
        newestSince = std::max(newestSince, catalog.signerSince);
        const std::filesystem::path signature = downloads / ("signature" + std::to_string(index));
        if (!writePayload(signature, catalog.content))
            return finish(package::kWriteFailed);
        if (const std::uint32_t staged = swaps.stageFor(
                signature, std::filesystem::path(offer.fileName).stem().string(),
                korvan_modules_framework::SignedModuleVerifier::catalogOf(offer.fileName).string(), module.build);
            staged != 0)
            return finish(staged);
    }
    result.transferred = planned.downloads > 0;
    if (const std::uint32_t applied = swaps.apply(); applied != 0)
    {
        swaps.undo();
        return finish(applied);
    }
    if (checks != nullptr && checks->accepts)
    {
        for (const std::size_t entry : moduleEntries)
        {
            if (!checks->accepts(swaps.targetOf(entry)))
            {
                swaps.undo();
                result.refused = swaps.targetOf(entry);
                return finish(package::kRefusedByHost);
            }
        }
    }
    for (const std::size_t entry : moduleEntries)
        result.installed.push_back(swaps.targetOf(entry));
    if (keyAge != nullptr && newestSince > 0)
        keyAge->accept(newestSince);
    // Builds newer than the ones a fresh install brought would be loaded instead of them.
    if (afresh)
        if (const std::uint32_t retired = swaps.retireNewerBuilds(checks->snapshots); retired != 0)
            result.retireFailed = true;
    storeReverseBases(file, chains, local, downloader, verifier, workFolder, modulesFolder, downloads, minimumSince);
    return finish(0);
}

}  // namespace updater
