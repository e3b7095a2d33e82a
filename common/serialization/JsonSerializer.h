#pragma once

#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>

#include "common/serialization/ISerializer.h"

namespace utils
{

// Writes JSON text. Compact mode writes no line breaks; otherwise every element goes on its own
// line (CR LF), indented by the indentation once per open level.
class JsonSerializer : public ISerializer
{
public:
    explicit JsonSerializer(bool compact, std::string indentation = {});
    // Replies for a reader: never compact, localized texts in that reader's language.
    explicit JsonSerializer(Localization::Language language, std::string indentation = {});
    JsonSerializer(JsonSerializer&& other) noexcept;

    using ISerializer::writeName;

    std::string takeText() override;
    std::string text() const override;
    ISerializer& beginObject() override;
    ISerializer& endObject() override;
    ISerializer& beginArray() override;
    ISerializer& endArray() override;
    void nextElement() override;
    ISerializer& writeName(std::string_view name) override;
    void writeString(std::string_view text) override;
    // Normalises JSON text: parsed (case-sensitive names) and written compact. An unparsable text
    // throws JsonParserError and writes nothing.
    void writeJsonText(const std::string& text) override;

private:
    void writeNewLine();
    void close(char bracket);

    std::ostringstream* m_text;  // owned by the base as its stream
    bool m_compact;
    std::string m_indentation;
    std::deque<bool> m_levels;  // per open level: nothing written inside yet
};

}  // namespace utils
