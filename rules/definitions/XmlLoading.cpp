/*
 * Loads XML text through pugixml and turns a failure into a ParsingError with a localized message.
 * loadXmlOrThrow passes the parser's status through the message table and wraps the result, with
 * the offset, in the general parse error.
 */
#include "rules/definitions/XmlLoading.h"

#include <array>
#include <utility>

#include "common/localization/LocalizedStringContent.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleMessages.h"

namespace utils::xml
{

namespace
{

// By pugixml's status number.
constexpr std::array<std::int32_t, 17> statusMessages{
    341,  // status_ok
    337,  // status_file_not_found
    339,  // status_io_error
    342,  // status_out_of_memory
    338,  // status_internal_error
    343,  // status_unrecognized_tag
    334,  // status_bad_pi
    330,  // status_bad_comment
    329,  // status_bad_cdata
    331,  // status_bad_doctype
    333,  // status_bad_pcdata
    335,  // status_bad_start_element
    328,  // status_bad_attribute
    332,  // status_bad_end_element
    336,  // status_end_element_mismatch
    327,  // status_append_invalid_root
    340,  // status_no_document_element
};

}  // namespace

LocalizedString parseStatusMessage(pugi::xml_parse_status status)
{
    // The status value is the table index, so the rows must keep pugixml's order. A value beyond
    // the table gets the unknown-error message.
    const auto index = static_cast<std::size_t>(status);
    LocalizedString message;
    addLocalizedMessage(message, index < statusMessages.size() ? statusMessages[index] : rulez::msg::unknownError);
    return message;
}

// The status message goes in as an argument of the outer one, still a localized string.
LocalizedString makeXmlParseErrorMessage(LocalizedString statusMessage, std::int64_t offset)
{
    LocalizedString message;
    utils::addLocalizedMessageWith(message, rulez::msg::parseError, std::move(statusMessage),
                                   static_cast<long long>(offset));
    return message;
}

void loadXmlOrThrow(pugi::xml_document& document, const char* text, std::size_t size, unsigned int options)
{
    // Checked before the reset, so a null text leaves the document as it was, while a failed parse
    // has already discarded the old content.
    if (text == nullptr)
        throw ParsingError(rulez::msg::noXmlCode);
    document.reset();
    const pugi::xml_parse_result result = document.load_buffer(text, size, options, pugi::encoding_auto);
    if (!result)
        throw ParsingError(makeXmlParseErrorMessage(parseStatusMessage(result.status), result.offset));
}

}  // namespace utils::xml
