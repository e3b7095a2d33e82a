#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/ModuleMetadata.h"
#include "rules/providers/PropertyTypeView.h"
#include "rules/providers/ProviderTextCache.h"

namespace cloudutils
{
class IModuleInfoCache;
}  // namespace cloudutils

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace rules
{

// What a module component knows of the module it is bound to: the module's hashes, the computer it
// was seen on, and the module's record copied from the module information cache on first use, with
// the texts and sets made from it. All of it is kept while consecutive events name the same module
// and dropped when another module comes, so that a module is looked up once and its texts lower-cased
// once. The cache and the time source are shared, never owned; a copy shares them too.
class ModuleProviderState
{
public:
    // The module's tags as the cache keeps them; empty when it has none.
    using TagsFetch = std::function<std::optional<std::set<std::u16string>>(cloudutils::IModuleInfoCache&,
                                                                            const utils::UniqueModuleIdentifier&)>;

    ModuleProviderState(cloudutils::IModuleInfoCache* cache, utils::ITimeSource* timeSource, TagsFetch tags);

    // Takes the module an event names. False, with nothing changed, when the module has no hash;
    // another module than the bound one drops what was known of the bound one.
    bool follow(const utils::UniqueModuleIdentifier& module, std::int32_t computerId);

    bool text(unsigned propertyIndex, PropertyTypeView<PT_String>& view);
    bool hash(unsigned propertyIndex, PropertyTypeView<PT_Hash>& view);
    bool integer(unsigned propertyIndex, PropertyTypeView<PT_Integer>& view);
    bool unsignedInteger(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>& view);
    bool flag(unsigned propertyIndex, PropertyTypeView<PT_Bool>& view);
    bool strings(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>& view);

    const utils::UniqueModuleIdentifier& boundModule() const noexcept { return m_module; }

    // The rule value names of "SignatureType", "Whitelist" and "FileOrigin", ignoring case.
    static bool parseNamedInteger(unsigned propertyIndex, std::u16string_view text, std::int64_t& value);
    // A digest written in hexadecimal with exactly the digits of its kind: 40 for "Sha1", 32 for
    // "MD5", 64 for "Sha256".
    static bool parseHash(unsigned propertyIndex, std::u16string_view text, std::string& value);

private:
    bool load();
    const da::PEMetadata* peMetadata() const noexcept;
    const da::MachoMetadata* machoMetadata() const noexcept;
    std::optional<std::u16string> produceText(unsigned propertyIndex) const;
    std::optional<std::int64_t> whitelist();

    cloudutils::IModuleInfoCache* m_cache;
    utils::ITimeSource* m_timeSource;
    TagsFetch m_fetchTags;

    utils::UniqueModuleIdentifier m_module;
    std::int32_t m_computerId = 0;
    // Holds the record when it was loaded for the bound module.
    std::optional<da::ModuleMetadata> m_record;
    ProviderTextCache<12> m_texts;
    std::optional<std::set<std::u16string>> m_signerNames;
    std::optional<std::set<std::u16string>> m_tags;
    bool m_tagsFetched = false;
    bool m_fileOriginFetched = false;
};

}  // namespace rules
