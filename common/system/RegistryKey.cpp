#include "common/system/RegistryKey.h"

#include <utility>

#include "common/utils/TextConversion.h"
#include "platform/Registry.h"

namespace utils
{

bool RegistryKey::open(std::shared_ptr<const platform::Registry> root, std::string key)
{
    close();
    if (root == nullptr || !root->keyExists(key))
        return false;
    m_root = std::move(root);
    m_key = std::move(key);
    return true;
}

void RegistryKey::close() noexcept
{
    m_root.reset();
    m_key.clear();
}

std::optional<std::u16string> RegistryKey::getString(std::u16string_view valueName) const
{
    if (m_root == nullptr)
        return std::nullopt;
    const std::optional<std::string> value = m_root->readString(m_key, toUtf8(valueName));
    if (!value)
        return std::nullopt;
    // The store keeps UTF-8; a damaged byte reads as U+FFFD rather than losing the whole value.
    return toWideReplacing(*value);
}

}  // namespace utils
