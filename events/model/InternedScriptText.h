#pragma once

#include "common/memory/TrackedString.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace events
{

// A script text kept once per server process however many events hold it: agents report the same
// scripts over and over. Copies share the text; the last holder removes it from the table.
class InternedScriptText
{
public:
    InternedScriptText() = default;

    static InternedScriptText intern(std::u16string_view text);

    std::u16string_view text() const noexcept;
    // Number of holders of this text (0 for the empty default value).
    long useCount() const noexcept { return text_.use_count(); }
    // Number of distinct texts held at the moment.
    static std::size_t tableSize();

    bool operator==(const InternedScriptText& other) const noexcept { return text() == other.text(); }

private:
    using Storage = vqalloc::track::TrackedU16String<utils::ScriptContentTag>;

    explicit InternedScriptText(std::shared_ptr<const Storage> text) : text_(std::move(text)) {}

    std::shared_ptr<const Storage> text_;
};

}  // namespace events
