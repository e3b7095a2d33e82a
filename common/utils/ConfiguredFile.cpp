#include "common/utils/ConfiguredFile.h"

#include <filesystem>

#include "common/utils/Base64.h"
#include "common/utils/FileUtils.h"
#include "common/utils/TextConversion.h"

namespace utils
{

namespace
{

// Paths here have no root name (no drive), so an absolute path is only normalised and a relative
// one is joined to the base first. The result uses '/' only.
std::u16string resolveAgainst(const std::u16string& path, const std::u16string& base)
{
    if (path.empty())
        return path;
    std::filesystem::path p(toUtf8(path));
    if (!p.is_absolute())
        p = std::filesystem::path(toUtf8(base)) / p;
    return toWide(p.lexically_normal().generic_string());
}

}  // namespace

ConfiguredFile ConfiguredFile::inlineFile(std::string data)
{
    ConfiguredFile file;
    file.m_inlineData = std::move(data);
    return file;
}

ConfiguredFile ConfiguredFile::namedFile(std::u16string path, std::u16string baseDirectory)
{
    ConfiguredFile file;
    file.m_path = std::move(path);
    file.m_baseDirectory = std::move(baseDirectory);
    return file;
}

ConfiguredFile ConfiguredFile::fromSettingText(std::u16string_view text, std::u16string baseDirectory)
{
    if (text.substr(0, kInlinePrefix.size()) == kInlinePrefix) {
        std::optional<std::string> data = decodeBase64(toUtf8(text.substr(kInlinePrefix.size())));
        if (!data)
            return ConfiguredFile{};
        return inlineFile(std::move(*data));
    }
    return namedFile(std::u16string(text), std::move(baseDirectory));
}

std::u16string ConfiguredFile::path() const
{
    if (!m_path)
        return {};
    return resolveAgainst(*m_path, m_baseDirectory);
}

std::string ConfiguredFile::content()
{
    if (!m_inlineData && m_path) {
        std::string data = readFile(path(), true);
        if (!data.empty())
            m_inlineData = std::move(data);
    }
    return m_inlineData.value_or(std::string());
}

}  // namespace utils
