#include "modules/updater/VersionFileReferences.h"

#include <map>
#include <optional>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/UpdateUrl.h"
#include "modules/updater/VersionFile.h"
#include "modules/updater/VersionFileFetcher.h"

namespace updater
{
namespace
{
// Every referenced file is a download of its own: a file that names hundreds would make a run of them.
constexpr std::size_t kMaxReferencedFiles = 8;

bool isReserved(const std::string& name)
{
    for (std::string_view reserved : {"VER", "HOSTS", "LINKS", "SERVERS", "LB"})
        if (boost::algorithm::iequals(name, reserved))
            return true;
    return false;
}

std::string rootOf(const std::string& folder)
{
    const std::size_t scheme = folder.find("://");
    return scheme == std::string::npos ? folder : folder.substr(0, folder.find('/', scheme + 3));
}

std::string folderOfAddress(const std::string& address)
{
    const std::size_t slash = address.rfind('/');
    return slash == std::string::npos ? address : address.substr(0, slash + 1);
}

std::optional<std::string> referenceOf(const VersionFile::Section& section)
{
    if (isReserved(section.name))
        return std::nullopt;
    const std::optional<std::string> reference = sectionValue(section, "ver");
    if (!reference || reference->empty())
        return std::nullopt;
    return reference;
}

void writeSection(std::string& text, const VersionFile::Section& section)
{
    text += "[" + section.name + "]\r\n";
    for (const auto& [key, value] : section.values)
        text += key + "=" + value + "\r\n";
}

struct Referenced
{
    bool usable = false;
    std::string folder;
    VersionFile parsed;
};
}  // namespace

std::string resolveVersionFileReferences(FetchedVersionFile& file, UpdateDownloader& downloader,
                                         const UpdateFileVerifier& verifier)
{
    std::string appended;
    if (!file.verified)
        return appended;
    const VersionFile main = VersionFile::parse(file.content);
    std::map<std::string, Referenced> fetched;
    bool anyReference = false;
    for (const VersionFile::Section& section : main.sections())
    {
        const std::optional<std::string> reference = referenceOf(section);
        if (!reference)
            continue;
        anyReference = true;
        const std::string address = resolveLocation(*reference, file.server, rootOf(file.server));
        if (fetched.count(address) != 0 || fetched.size() >= kMaxReferencedFiles)
            continue;
        Referenced& entry = fetched[address];
        std::string body;
        if (downloader.fetch(address, body, false, DownloadKind::kVersionFile) != 0)
            continue;
        const std::optional<VerifiedUpdateFile> verified = verifier.verify(body);
        if (!verified)
            continue;
        entry.usable = true;
        entry.folder = folderOfAddress(address);
        entry.parsed = VersionFile::parse(verified->content);
        appended += verified->content;
    }
    if (!anyReference)
        return appended;

    std::string merged;
    for (const VersionFile::Section& section : main.sections())
    {
        const std::optional<std::string> reference = referenceOf(section);
        if (!reference)
        {
            writeSection(merged, section);
            continue;
        }
        const auto found = fetched.find(resolveLocation(*reference, file.server, rootOf(file.server)));
        if (found == fetched.end() || !found->second.usable)
            continue;
        const VersionFile::Section* full = found->second.parsed.section(section.name);
        if (full == nullptr || referenceOf(*full))
            continue;
        VersionFile::Section resolved = *full;
        for (auto& [key, value] : resolved.values)
        {
            if (!boost::algorithm::iequals(key, "file") && !boost::algorithm::iequals(key, "signature"))
                continue;
            if (boost::algorithm::istarts_with(value, "data"))
            {
                // Carried inline by the other file: its section comes along unless the main file has one of
                // that name, which it would shadow.
                const VersionFile::Section* data = found->second.parsed.section(value);
                if (data != nullptr && main.section(value) == nullptr)
                    writeSection(merged, *data);
                continue;
            }
            value = resolveLocation(value, found->second.folder, rootOf(found->second.folder));
        }
        writeSection(merged, resolved);
    }
    file.content = std::move(merged);
    return appended;
}

}  // namespace updater
