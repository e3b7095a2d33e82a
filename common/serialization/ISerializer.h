#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/uuid/uuid.hpp>

#include "common/localization/Language.h"
#include "common/utils/Ticks.h"

namespace utils
{
class LocalizedString;
}
namespace utils
{
struct LocalizedErrorInfo;
}

namespace taliso
{
struct AccessRight;
}

namespace utils
{

// Writes a UUID as its 36-character lower-case text in double quotes.
void writeQuotedUuid(std::ostream& out, const boost::uuids::uuid& uuid);

// The streaming writer behind replies and exports. Callers make the calls in document order
// (each value in an object after writeName, each value in an array after nextElement); the
// serializer decides the text. Calls are not checked for balance.
class ISerializer
{
public:
    // A typed value: its text form (CSV cells) and its stream form (JSON numbers).
    class ISerializableValue
    {
    public:
        virtual ~ISerializableValue() = default;
        virtual std::string toString() const = 0;
        virtual void writeTo(std::ostream& out) const = 0;
    };

    // Wraps a caller-owned number, enumeration or bool for one call.
    template <typename T>
    class WrappedValue;

    ISerializer(std::unique_ptr<std::ostream> stream, std::optional<Localization::Language> language);
    ISerializer(ISerializer&&) noexcept;
    ISerializer& operator=(ISerializer&&) = delete;
    ISerializer(const ISerializer&) = delete;
    ISerializer& operator=(const ISerializer&) = delete;
    virtual ~ISerializer();

    virtual std::string takeText();
    virtual std::string text() const;
    virtual ISerializer& beginObject();
    virtual ISerializer& endObject();
    virtual ISerializer& beginArray();
    virtual ISerializer& endArray();
    virtual void nextElement();
    virtual ISerializer& writeName(std::string_view name) = 0;
    virtual void writeString(std::string_view text) = 0;
    // Inserts the text unchanged.
    virtual void writeRaw(std::string_view text);
    // Writes text that is itself JSON; the base writes it as a string.
    virtual void writeJsonText(const std::string& text);
    virtual void writeValue(const ISerializableValue& value);

    ISerializer& writeName(const char* name) { return writeName(std::string_view(name)); }

    // writeValue of a number, enumeration or bool.
    template <typename T>
    void writeNumber(T value);
    // The bare literal true or false as the value of the member or element that the caller began; the
    // nesting state is left as it is. Goes through writeRaw, so that a CSV cell holds it as its text.
    ISerializer& writeBool(const bool& value);

    // A time point in 100-ns ticks as "YYYY-MM-DDTHH:MM:SSZ" in UTC; null when the calendar
    // conversion fails or gives the year 1900.
    void writeTimePoint(utils::TimePoint time);
    // A broken-down UTC time in the same form; null when its year field is 0.
    void writeDateTime(const std::tm& time);
    // A digest as upper-case hex, or null when all its bytes are zero.
    ISerializer& writeSha1(const std::array<std::uint8_t, 20>& digest);
    ISerializer& writeSha256(const std::array<std::uint8_t, 32>& digest);
    void writeWideString(std::u16string_view text);
    // A quoted "0x..." with upper-case digits.
    void writeHexValue(std::uint64_t value);
    // A two-element array: the quoted UUID and the access type.
    void writeAccessRight(const taliso::AccessRight& right);
    // Renders the message in the output language (English without one) as one string value.
    void writeLocalizedString(const utils::LocalizedString& text);
    // {"line": n, "message": "..."}
    void writeErrorInfo(const utils::LocalizedErrorInfo& error);

    // The output language, or null when none is set.
    const Localization::Language* outputLanguage() const noexcept { return m_language ? &*m_language : nullptr; }

protected:
    std::ostream& stream() { return *m_stream; }
    const std::ostream& stream() const { return *m_stream; }

private:
    std::unique_ptr<std::ostream> m_stream;
    std::optional<Localization::Language> m_language;
};

namespace serialization_detail
{

// Shortest text that reads back to the same double; null for NaN and infinities.
void writeDouble(std::ostream& out, double value);
std::string fixedDouble(double value);

}  // namespace serialization_detail

template <typename T>
class ISerializer::WrappedValue : public ISerializer::ISerializableValue
{
public:
    explicit WrappedValue(const T* value) noexcept : m_value(value) {}

    std::string toString() const override
    {
        if constexpr (std::is_floating_point_v<T>)
            return serialization_detail::fixedDouble(static_cast<double>(*m_value));
        else
            return std::to_string(promoted());
    }

    void writeTo(std::ostream& out) const override
    {
        if constexpr (std::is_floating_point_v<T>)
            serialization_detail::writeDouble(out, static_cast<double>(*m_value));
        else
            out << promoted();
    }

private:
    // 8-bit types and bools become numbers, enumerations their underlying number.
    auto promoted() const noexcept
    {
        if constexpr (std::is_same_v<T, bool>)
            return static_cast<int>(*m_value ? 1 : 0);
        else if constexpr (std::is_enum_v<T>)
            return +static_cast<std::underlying_type_t<T>>(*m_value);
        else
            return +*m_value;
    }

    const T* m_value;
};

template <typename T>
void ISerializer::writeNumber(T value)
{
    writeValue(WrappedValue<T>(&value));
}

}  // namespace utils
