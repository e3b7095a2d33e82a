/*
 * Turns a setting into a record of either the file's bytes or a file name with its base directory,
 * and delivers the bytes on demand. The setting's prefix decides the form. A named file is
 * resolved and read by the first content() call, which stores the bytes in the member that also
 * holds inline data, so after that inlineData() is set for a named file too.
 */
#include "common/utils/ConfiguredFile.h"

#include "common/system/PathResolution.h"
#include "common/utils/Base64.h"
#include "common/utils/FileUtils.h"
#include "common/utils/TextConversion.h"

namespace utils
{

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
    if (text.substr(0, kInlinePrefix.size()) == kInlinePrefix)
    {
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
    std::string resolved = toUtf8(*m_path);
    // Resolved anew on each call; m_path keeps the text as configured.
    resolvePathAgainst(resolved, toUtf8(m_baseDirectory));
    return toWide(resolved);
}

std::string ConfiguredFile::content()
{
    if (!m_inlineData && m_path)
    {
        std::string data = readFile(path(), true);
        if (!data.empty())
            m_inlineData = std::move(data);
    }
    return m_inlineData.value_or(std::string());
}

}  // namespace utils
