#include "rules/actions/ModuleReputationProperties.h"

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/access/ModuleMetadata.h"
#include "events/model/CloudData.h"
#include "events/model/ProcessInfo.h"

#include <algorithm>
#include <charconv>
#include <cwctype>

using events::PrefixedPath;
using events::ProcessInfo;

namespace rules
{
namespace
{

// The pieces of a '|'-separated list. Empty pieces ("a||b", a trailing bar, an empty value) are
// dropped: an empty name or prefix would except every process from the reputation check, and a
// trusted process would then be killed or blocked.
std::vector<std::u16string> reputationSplit(const std::string& text)
{
    std::vector<std::u16string> pieces;
    std::size_t begin = 0;
    while (true)
    {
        const std::size_t bar = text.find('|', begin);
        const std::string_view piece =
            std::string_view(text).substr(begin, bar == std::string::npos ? std::string::npos : bar - begin);
        if (!piece.empty())
            pieces.push_back(utils::toWideReplacing(piece));
        if (bar == std::string::npos)
            return pieces;
        begin = bar + 1;
    }
}

std::vector<std::u16string> reputationList(const utils::ConfigurationManager& configuration, const std::string& path)
{
    return reputationSplit(configuration.getStringAtPath(path, ""));
}

std::string reputationHashText(const utils::UniqueModuleIdentifier& hashes)
{
    if (!hashes.sha1)
        return "NONE";
    if (std::all_of(hashes.sha1->begin(), hashes.sha1->end(), [](std::uint8_t b) { return b == 0; }))
        return "<null>";
    std::string text;
    for (std::uint8_t byte : *hashes.sha1)
        fmt::format_to(std::back_inserter(text), "{:02X}", byte);
    return text;
}

std::u16string reputationUpper(std::u16string_view text)
{
    std::u16string upper(text);
    for (char16_t& unit : upper)
        unit = static_cast<char16_t>(std::towupper(static_cast<wint_t>(unit)));
    return upper;
}

bool reputationIsLinuxKind(std::uint32_t kind)
{
    return kind >= 256 && kind <= 270;
}

bool reputationIsMacKind(std::uint32_t kind)
{
    return kind >= 64 && kind <= 101;
}

}  // namespace

ModuleReputationProperties::ModuleReputationProperties(IReporting& reporting, cloudutils::IModuleInfoCache* cache,
                                                       ReputationSettings settings)
    : m_reporting(reporting), m_cache(cache), m_settings(std::move(settings))
{
}

ReputationSettings ModuleReputationProperties::load(const utils::ConfigurationManager& configuration)
{
    const std::string section = configuration.role() == utils::ConfigurationManager::Role::Server
                                    ? std::string("Server.")
                                    : std::string("Agent.");
    ReputationSettings settings;
    settings.originalFileNames = reputationList(configuration, section + "ReputationExceptions");
    if (const auto text = configuration.findStringAtPath(section + "ReputationExceptionsSignatureTypeEnum"))
    {
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error == std::errc() && end == text->data() + text->size())
            settings.signatureTypeBelow = value;
    }
    settings.signerNames = reputationList(configuration, section + "ReputationExceptionsSignerName");
    for (const auto& path : reputationList(configuration, section + "ReputationExceptionsLinux"))
        settings.linuxImagePaths.push_back(PrefixedPath::fromFullPath(path, PrefixedPath::Linux));
    for (auto& id : reputationList(configuration, section + "ReputationExceptionsMacOS"))
        settings.macSignatureIds.push_back({std::move(id), false});
    for (auto& id : reputationList(configuration, section + "ReputationExceptionsPrefixesMacOS"))
        settings.macSignatureIds.push_back({std::move(id), true});
    settings.trustLevel = configuration.getIntAtPath(section + "ReputationTrustLevel", 8);
    return settings;
}

std::optional<std::int64_t> ModuleReputationProperties::reputationScore(const cloudutils::CloudData& data)
{
    if (!data.reputation || !data.status)
        return std::nullopt;
    if (*data.status == 1)
        return 9;
    if (*data.status == 128 || *data.status == 129)
        return 1;
    return 10 - static_cast<std::int64_t>(*data.reputation);
}

bool ModuleReputationProperties::isUntrusted(const ProcessInfo& process, std::int32_t ruleId,
                                             const utils::UniqueModuleIdentifier& hashes, bool missingIsUntrusted) const
{
    const std::string name = utils::toUtf8(process.imagePath.fileName());
    const char* prefix = hashes == process.imageIdentity ? "" : "module ";
    cloudutils::CloudData data;
    if (!m_cache || !m_cache->getModuleRepunet(hashes, data))
    {
        m_reporting.error("ModuleReputationProperties: Repunet data for process \"{}\", PID {} (with {} hash \"{}\") "
                          "is not available. Rule: {}",
                          name, process.pid, prefix, reputationHashText(hashes), ruleId);
        return false;
    }
    if (missingIsUntrusted && (!data.age || *data.age == 0))
    {
        m_reporting.info("ModuleReputationProperties: Repunet data for process \"{}\", PID {} (with {} hash \"{}\") "
                         "is missing in Repunet. Default values are used. Treating module as untrusted. Rule: {}",
                         name, process.pid, prefix, reputationHashText(hashes), ruleId);
        return true;
    }
    const auto score = reputationScore(data);
    if (!score)
    {
        m_reporting.error("ModuleReputationProperties: reputation for process \"{}\", PID {} (with {} hash \"{}\") is "
                          "not available. Rule: {}",
                          name, process.pid, prefix, reputationHashText(hashes), ruleId);
        return false;
    }
    if (*score < m_settings.trustLevel)
    {
        m_reporting.info("ModuleReputationProperties: process \"{}\", PID {} is untrusted. Rule: {}", name, process.pid,
                         ruleId);
        return true;
    }
    m_reporting.info("ModuleReputationProperties: process \"{}\", PID {} (with {} hash \"{}\") is TRUSTED. Rule: {}",
                     name, process.pid, prefix, reputationHashText(hashes), ruleId);
    return false;
}

bool ModuleReputationProperties::hasReputationException(const ProcessInfo& process, std::int32_t ruleId) const
{
    const std::string name = utils::toUtf8(process.imagePath.fileName());
    const std::string hash = reputationHashText(process.imageIdentity);
    const da::ModuleMetadataPtr metadata = m_cache ? m_cache->getModuleMetadata(process.imageIdentity) : nullptr;

    if (m_settings.signatureTypeBelow && metadata && metadata->signatureType &&
        *metadata->signatureType < *m_settings.signatureTypeBelow)
    {
        m_reporting.info("Process {} with PID {} has exception to reputation on sign type - {}", name, process.pid,
                         *metadata->signatureType);
        return true;
    }

    const std::uint32_t kind = process.imagePath.kind;
    if (reputationIsLinuxKind(kind))
    {
        const bool excepted = std::any_of(m_settings.linuxImagePaths.begin(), m_settings.linuxImagePaths.end(),
                                          [&](const PrefixedPath& path) { return path.equals(process.imagePath); });
        m_reporting.info("ModuleReputationProperties, Linux: process: PID {}, hash {}, imagePath {}. Has exception to "
                         "reputation: {}. Rule: {}",
                         process.pid, hash, utils::toUtf8(process.imagePath.toString(false)), excepted, ruleId);
        return excepted;
    }

    if (reputationIsMacKind(kind))
    {
        if (!metadata)
        {
            m_reporting.info("ModuleReputationProperties, MacOS: metadata not available for process \"{}\", PID {} "
                             "(with hash {}). Rule: {}",
                             name, process.pid, hash, ruleId);
            return false;
        }
        const auto* macho = std::get_if<da::MachoMetadata>(&metadata->moduleTypeMetadata);
        if (!macho)
        {
            m_reporting.info("ModuleReputationProperties, MacOS: Macho metadata not available for process \"{}\", PID "
                             "{} (with hash {}). Rule: {}",
                             name, process.pid, hash, ruleId);
            return false;
        }
        if (!macho->signature)
        {
            m_reporting.info("ModuleReputationProperties, MacOS: SignatureId not available for process \"{}\", PID {} "
                             "(with hash {}). Rule: {}",
                             name, process.pid, hash, ruleId);
            return false;
        }
        const std::u16string& id = *macho->signature;
        const bool excepted =
            std::any_of(m_settings.macSignatureIds.begin(), m_settings.macSignatureIds.end(), [&](const auto& entry) {
                return entry.prefix ? id.starts_with(entry.text) : id == entry.text;
            });
        m_reporting.info("ModuleReputationProperties, MacOS: process: PID {}, hash {}, signatureId {}. Has exception "
                         "to reputation: {}. Rule: {}",
                         process.pid, hash, utils::toUtf8(id), excepted, ruleId);
        return excepted;
    }

    if (!metadata)
    {
        m_reporting.info("ModuleReputationProperties, Windows: metadata not available for process \"{}\", PID {} (with "
                         "hash {}). Rule: {}",
                         name, process.pid, hash, ruleId);
        return false;
    }
    if (metadata->signerName && std::find(m_settings.signerNames.begin(), m_settings.signerNames.end(),
                                          *metadata->signerName) != m_settings.signerNames.end())
    {
        m_reporting.info("Process {} with PID {} has exception to reputation on signer name - {}", name, process.pid,
                         utils::toUtf8(*metadata->signerName));
        return true;
    }
    const auto* pe = std::get_if<da::PEMetadata>(&metadata->moduleTypeMetadata);
    if (!pe)
    {
        m_reporting.info("ModuleReputationProperties, Windows: PE metadata not available for process \"{}\", PID {} "
                         "(with hash {}). Rule: {}",
                         name, process.pid, hash, ruleId);
        return false;
    }
    if (!pe->fileVersionInfo.originalFileName)
    {
        m_reporting.info("ModuleReputationProperties, Windows: original file name not available for process \"{}\", "
                         "PID {} (with hash {}). Rule: {}",
                         name, process.pid, hash, ruleId);
        return false;
    }
    const std::u16string original = reputationUpper(*pe->fileVersionInfo.originalFileName);
    const bool excepted = std::any_of(m_settings.originalFileNames.begin(), m_settings.originalFileNames.end(),
                                      [&](const std::u16string& entry) { return reputationUpper(entry) == original; });
    if (excepted)
        m_reporting.info("ModuleReputationProperties, Windows: process \"{}\", PID {} (with hash {}) has an exception "
                         "to reputation, will execute action. Rule: {}",
                         name, process.pid, hash, ruleId);
    else
        m_reporting.info("ModuleReputationProperties, Windows: process \"{}\", PID {} (with hash {}) DOES NOT HAVE an "
                         "exception to reputation, action will not be executed. Rule: {}",
                         name, process.pid, hash, ruleId);
    return excepted;
}

}  // namespace rules
