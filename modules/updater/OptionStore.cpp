#include "modules/updater/OptionStore.h"

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/ProfileOptionStore.h"
#include "modules/updater/RegistryOptionStore.h"

namespace updater
{
namespace
{
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kRegistryScheme = "reg://";
constexpr std::uint32_t kMissingMarker = 2147483647;
}  // namespace

std::unique_ptr<OptionStore> OptionStore::open(std::string_view address, std::string_view section, Kind kind,
                                               corelib::RegistryStore* registry)
{
    if (boost::algorithm::istarts_with(address, kFileScheme))
    {
        // A profile file is one scope of its own: there is no root key to name in it.
        if (kind != Kind::Settings || address.size() == kFileScheme.size())
            return nullptr;
        return ProfileOptionStore::open(std::string(address.substr(kFileScheme.size())));
    }
    if (boost::algorithm::istarts_with(address, kRegistryScheme) && registry != nullptr)
        return RegistryOptionStore::open(*registry, address.substr(kRegistryScheme.size()), section, kind);
    return nullptr;
}

bool OptionStore::readBinary(std::string_view, std::string&) const
{
    return false;
}

bool OptionStore::readQword(std::string_view, std::uint64_t&) const
{
    return false;
}

bool OptionStore::writeBinary(std::string_view, std::string_view)
{
    return false;
}

bool OptionStore::writeQword(std::string_view, std::uint64_t)
{
    return false;
}

bool OptionStore::deleteTree()
{
    return false;
}

std::optional<std::uint32_t> OptionStore::readNumber(std::string_view name) const
{
    std::uint32_t value = 0;
    if (!readDword(name, value) || value == kMissingMarker)
        return std::nullopt;
    return value;
}

std::optional<std::string> OptionStore::readText(std::string_view name) const
{
    std::string text;
    if (!readString(name, text))
        return std::nullopt;
    return text;
}

}  // namespace updater
