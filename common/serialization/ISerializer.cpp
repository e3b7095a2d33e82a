#include "common/serialization/ISerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/localization/LocalizedErrorInfo.h"
#include "common/localization/LocalizedString.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/rights/AccessRight.h"

namespace utils
{

namespace
{

template <std::size_t N>
bool allZero(const std::array<std::uint8_t, N>& digest)
{
    return std::all_of(digest.begin(), digest.end(), [](std::uint8_t byte) { return byte == 0; });
}

std::string quotedUtcTime(const std::tm& time)
{
    return fmt::format("\"{:%Y-%m-%dT%H:%M:%SZ}\"", time);
}

}  // namespace

void writeQuotedUuid(std::ostream& out, const boost::uuids::uuid& uuid)
{
    out << '"' << boost::uuids::to_string(uuid) << '"';
}

namespace serialization_detail
{

void writeDouble(std::ostream& out, double value)
{
    if (!std::isfinite(value))
    {
        out << "null";
        return;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

std::string fixedDouble(double value)
{
    return fmt::format("{:f}", value);
}

}  // namespace serialization_detail

ISerializer::ISerializer(std::unique_ptr<std::ostream> stream, std::optional<Localization::Language> language)
    : m_stream(std::move(stream)), m_language(language)
{
}

ISerializer::ISerializer(ISerializer&&) noexcept = default;

ISerializer::~ISerializer() = default;

std::string ISerializer::takeText()
{
    return text();
}

std::string ISerializer::text() const
{
    return {};
}

ISerializer& ISerializer::beginObject()
{
    return *this;
}

ISerializer& ISerializer::endObject()
{
    return *this;
}

ISerializer& ISerializer::beginArray()
{
    return *this;
}

ISerializer& ISerializer::endArray()
{
    return *this;
}

void ISerializer::nextElement() {}

void ISerializer::writeRaw(std::string_view text)
{
    m_stream->write(text.data(), static_cast<std::streamsize>(text.size()));
}

ISerializer& ISerializer::writeBool(const bool& value)
{
    writeRaw(value ? "true" : "false");
    return *this;
}

void ISerializer::writeJsonText(const std::string& text)
{
    writeString(text);
}

void ISerializer::writeValue(const ISerializableValue& value)
{
    value.writeTo(*m_stream);
}

void ISerializer::writeTimePoint(utils::TimePoint time)
{
    std::time_t seconds = static_cast<std::time_t>(time.time_since_epoch().count() / utils::kTicksPerSecond);
    std::tm calendar{};
    if (::gmtime_r(&seconds, &calendar) == nullptr || calendar.tm_year == 0)
    {
        writeRaw("null");
        return;
    }
    writeRaw(quotedUtcTime(calendar));
}

void ISerializer::writeDateTime(const std::tm& time)
{
    if (time.tm_year == 0)
    {
        writeRaw("null");
        return;
    }
    writeRaw(quotedUtcTime(time));
}

ISerializer& ISerializer::writeSha1(const std::array<std::uint8_t, 20>& digest)
{
    if (allZero(digest))
        writeRaw("null");
    else
        writeString(utils::toHexString(digest.data(), digest.size(), false));
    return *this;
}

ISerializer& ISerializer::writeSha256(const std::array<std::uint8_t, 32>& digest)
{
    if (allZero(digest))
        writeRaw("null");
    else
        writeString(utils::toHexString(digest.data(), digest.size(), false));
    return *this;
}

void ISerializer::writeWideString(std::u16string_view text)
{
    writeString(text.empty() ? std::string() : utils::toUtf8(text));
}

void ISerializer::writeHexValue(std::uint64_t value)
{
    writeRaw(fmt::format("\"0x{:X}\"", value));
}

void ISerializer::writeAccessRight(const taliso::AccessRight& right)
{
    beginArray();
    nextElement();
    writeRaw("\"" + boost::uuids::to_string(right.id) + "\"");
    nextElement();
    writeNumber(right.accessType);
    endArray();
}

void ISerializer::writeLocalizedString(const utils::LocalizedString& text)
{
    writeString(text.render(outputLanguage()));
}

void ISerializer::writeErrorInfo(const utils::LocalizedErrorInfo& error)
{
    beginObject();
    writeName("line");
    writeNumber(error.line);
    writeName("message");
    writeLocalizedString(error.message);
    endObject();
}

}  // namespace utils
