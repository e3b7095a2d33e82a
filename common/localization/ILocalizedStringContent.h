#pragma once

#include <cstdint>
#include <string>

#include "common/localization/Language.h"

namespace utils
{

// One part of a localized message: a message id with its arguments, rendered when shown.
class ILocalizedStringContent
{
public:
    virtual ~ILocalizedStringContent() = default;
    // In the given language (a Localization::Language number).
    virtual std::string renderIn(std::int32_t language) const = 0;
    // In the language pointed to, or in English without one.
    virtual std::string render(const Localization::Language* language) const = 0;
    // In English.
    virtual std::string render() const = 0;
};

}  // namespace utils
