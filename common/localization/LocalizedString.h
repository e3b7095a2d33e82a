#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/localization/ILocalizedStringContent.h"

namespace utils
{

// A user-facing message as a list of parts, rendered in the reader's language and concatenated.
// Copies share the parts, which never change once built, so a message may be shared by threads.
class LocalizedString
{
public:
    using Part = std::shared_ptr<const ILocalizedStringContent>;

    LocalizedString() = default;
    explicit LocalizedString(std::vector<Part> parts) : m_parts(std::move(parts)) {}

    const std::vector<Part>& parts() const noexcept { return m_parts; }
    bool empty() const noexcept { return m_parts.empty(); }
    void append(Part part) { m_parts.push_back(std::move(part)); }

    std::string renderIn(std::int32_t language) const;
    std::string render(const Localization::Language* language) const;
    std::string render() const { return render(nullptr); }

private:
    std::vector<Part> m_parts;
};

// One part holding one text argument.
LocalizedString makeLocalizedMessageList(std::int32_t messageId, std::string argument);
LocalizedString makeLocalizedMessageListFromText(std::int32_t messageId, const char* argument);
// Appends a part without arguments, or with one text argument.
void addLocalizedMessage(LocalizedString& message, std::int32_t messageId);
void addLocalizedMessageWithArgument(LocalizedString& message, std::int32_t messageId, std::string argument);

}  // namespace utils
