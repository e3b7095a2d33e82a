#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "events/model/PrefixedPath.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The file components ("FileItem", "DestFileItem", "ClientFileItem"): the parts of one path of the
// event or process under evaluation. The final class's bind chooses the path; this level serves its
// parts as views into the path, which the event or process owns for the rest of the event.
//
// Name parts compare case-sensitively in Linux rules, ignoring case in Windows and macOS rules and
// both ways in rules for any system: their type depends on the rule's platform.
template <class Final>
class FileItemProviderBase : public PropertiesProviderCRT<Final>
{
public:
    enum Property : unsigned
    {
        FileNameWithoutExtension = 0,
        Extension = 1,
        Path = 2,
        FullPath = 3,
        FileName = 4,
        NameLength = 5,
        ADS = 6,
        IsSelf = 7,
    };

    static constexpr std::array<PropertyDescriptor, 8> kProperties{{
        {FileNameWithoutExtension, u"FileNameWithoutExtension", PT_DualString},
        {Extension, u"Extension", PT_DualString},
        {Path, u"Path", PT_Path},
        {FullPath, u"FullPath", PT_Path},
        {FileName, u"FileName", PT_DualString},
        {NameLength, u"NameLength", PT_Integer},
        {ADS, u"ADS", PT_DualString},
        {IsSelf, u"isSelf", PT_Bool},
    }};

    FileItemProviderBase() = default;
    FileItemProviderBase(const FileItemProviderBase&) = default;

    EPropertyType propertyType(unsigned propertyIndex, std::uint32_t platform) const override
    {
        const EPropertyType type = PropertiesProviderCRT<Final>::propertyType(propertyIndex, platform);
        if (type != PT_DualString || propertyIndex >= kProperties.size())
            return type;
        if (platform == events::PrefixedPath::AnyPlatform)
            return PT_DualString;
        return platform == events::PrefixedPath::Linux ? PT_CaseSensitiveString : PT_String;
    }

    void reset() override { m_path = nullptr; }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override
    {
        return namePart(propertyIndex, view->value);
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_CaseSensitiveString>* view) override
    {
        return namePart(propertyIndex, view->value);
    }

    // Paths of Linux locations keep their case; all others were lower-cased when they were read.
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_DualString>* view) override
    {
        std::u16string_view part;
        if (!namePart(propertyIndex, part))
            return false;
        view->value = DualStringView{};
        if (isLinuxKind(m_path->kind))
            view->value.caseSensitive = part;
        else
            view->value.lowerCase = part;
        return true;
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override
    {
        std::u16string_view name;
        if (propertyIndex != NameLength || !namePart(FileNameWithoutExtension, name))
            return false;
        view->value = static_cast<std::int64_t>(name.size());
        return true;
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Path>* view) override
    {
        if (m_path == nullptr)
            return false;
        const std::u16string_view text = m_path->relativePath();
        switch (propertyIndex)
        {
        case FullPath:
            view->value = PathView{m_path->kind, text};
            return true;
        case Path:
            view->value = PathView{m_path->kind, text.substr(0, text.size() - m_path->fileName().size())};
            return true;
        default:
            return false;
        }
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override
    {
        if (m_path == nullptr || propertyIndex != IsSelf)
            return false;
        view->value = m_processImage != nullptr && m_path->equals(*m_processImage);
        return true;
    }

    // The path bound now; null while unbound.
    const events::PrefixedPath* boundPath() const noexcept { return m_path; }

protected:
    static bool isLinuxKind(std::uint32_t kind) noexcept { return kind >= 256 && kind <= 270; }

    const events::PrefixedPath* m_path = nullptr;
    // The image of the process examined, for "isSelf"; set by "FileItem" only.
    const events::PrefixedPath* m_processImage = nullptr;

private:
    bool namePart(unsigned propertyIndex, std::u16string_view& part) const
    {
        if (m_path == nullptr)
            return false;
        const std::u16string_view fileName = m_path->fileName();
        const std::u16string_view extension = m_path->extension();
        switch (propertyIndex)
        {
        case FileName:
            part = fileName;
            return true;
        case Extension:
            part = extension;
            return true;
        case FileNameWithoutExtension:
            // The extension view lies inside the file name; its dot is the unit before it.
            part = extension.empty()
                       ? fileName
                       : fileName.substr(0, static_cast<std::size_t>(extension.data() - fileName.data()) - 1);
            return true;
        case ADS: {
            const std::size_t colon = fileName.find(u':');
            part = colon == std::u16string_view::npos ? std::u16string_view{} : fileName.substr(colon + 1);
            return true;
        }
        default:
            return false;
        }
    }
};

}  // namespace rules
