#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"

namespace utils::xml
{

// Marks the records that are read from XML.
template <typename Record>
struct Xmlable
{
};

}  // namespace utils::xml

namespace rulez
{

// A UUID from XML text: trimmed, lower-cased and read in any form the UUID library reads; the nil
// UUID when it is none. Never throws.
boost::uuids::uuid parseUuidText(std::u16string_view text);

// The metadata elements that wrap a rule or an exclusion in exported documents. Each element with
// text below the wrapper (wrappers of several elements are walked into; "rule" elements are not
// metadata) is handed to setField.
class CommonMetadata
{
public:
    virtual ~CommonMetadata() = default;

    virtual void loadFromXml(const pugi::xml_node& element);
    // Stores one element; false when the name is not one of this record's.
    virtual bool setField(std::u16string_view name, std::u16string_view text);

    boost::uuids::uuid guid{};
    pugi::xml_node node;
};

// The wrapper of an exclusion: the rules it applies to, the computers or groups it targets, a
// comment and whether it was written in the advanced editor.
class ExclusionMetadata : public CommonMetadata, public utils::xml::Xmlable<ExclusionMetadata>
{
public:
    // Throws utils::xml::ParsingError "No rule refs are provided for exclusion" when no rule
    // reference is usable.
    void loadFromXml(const pugi::xml_node& element) override;
    bool setField(std::u16string_view name, std::u16string_view text) override;

    bool advanced = false;
    std::u16string comment;
    std::vector<boost::uuids::uuid> ruleRefs;
    std::vector<boost::uuids::uuid> targets;
};

// Whether the description of a rule (document loaded as written) repeats "explanation",
// "benignCauses" or "maliciousCauses"; the first repeated one fills error, at its first element.
bool findDuplicateDescriptionTexts(const pugi::xml_document& document, utils::ErrorInfo& error);

}  // namespace rulez
