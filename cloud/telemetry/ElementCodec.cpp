/*
 * Converts metric elements to and from JSON, with overloads chosen by element type. The render
 * functions make the upload form, where a sample shows only the members its outFields mask selects
 * and durations are shortened to stream precision. The serialize functions write the full state
 * instead, mask included, and the read functions accept that form back. Templates hold the sample
 * logic once for integers and durations, and small overloaded helpers cover the differences
 * between the two.
 */
#include "cloud/telemetry/ElementCodec.h"

#include <cmath>
#include <sstream>

#include "cloud/telemetry/DurationJson.h"
#include "common/json/JsonObject.h"

namespace telemetry::element
{

void writeStreamDouble(utils::ISerializer& serializer, double value)
{
    // JSON has no literal for NaN or infinity, so null takes their place.
    if (!std::isfinite(value))
    {
        serializer.writeRaw("null");
        return;
    }
    std::ostringstream text;
    // Default stream formatting rounds and may use an exponent: 0.1234567 becomes 0.123457 and
    // 1234567.0 becomes 1.23457e+06.
    text << value;
    serializer.writeRaw(text.str());
}

bool readSignedInteger(const utils::JsonValuePtr& value, long long& out)
{
    // Unsigned and floating kinds are refused rather than converted, and out keeps its value then.
    if (!value || value->kind() != utils::JsonValue::Int)
        return false;
    out = value->intValue();
    return true;
}

bool readNumber(const utils::JsonValuePtr& value, double& out)
{
    if (!value)
        return false;
    const auto kind = value->kind();
    if (kind != utils::JsonValue::Int && kind != utils::JsonValue::UInt && kind != utils::JsonValue::Double)
        return false;
    out = value->asDouble();
    return true;
}

bool readSeconds(const utils::JsonValuePtr& value, double& out)
{
    if (readNumber(value, out))
        return true;
    // The object check comes before the duration parser, which would otherwise be handed other
    // kinds, such as text. The parser can still throw on a malformed duration object.
    return value && value->isObject() && parseDurationSeconds(value, out);
}

namespace
{

// The mean is a plain double in integer samples and a duration in the others; this pair of
// overloads lets renderSample treat both alike.
double secondsOf(double value)
{
    return value;
}

double secondsOf(Seconds value)
{
    return value.count();
}

void renderMember(utils::ISerializer& serializer, long long value)
{
    serializer.writeNumber(value);
}

// Durations go out in the shortened stream form, while the integer overload writes its number
// directly.
void renderMember(utils::ISerializer& serializer, Seconds value)
{
    writeStreamDouble(serializer, value.count());
}

// Each bit of outFields switches one member on, and members come out in a fixed order. A mask with
// none of these bits gives an empty object.
template <typename T>
void renderSample(utils::ISerializer& serializer, const Sample<T>& sample)
{
    using S = Sample<T>;
    serializer.beginObject();
    if (sample.outFields & S::Counter)
    {
        serializer.writeName("counter");
        serializer.writeNumber(static_cast<long long>(sample.count));
    }
    if (sample.outFields & S::Sum)
    {
        serializer.writeName("sum");
        renderMember(serializer, sample.sum);
    }
    if (sample.outFields & S::Min)
    {
        serializer.writeName("min");
        renderMember(serializer, sample.min);
    }
    if (sample.outFields & S::Max)
    {
        serializer.writeName("max");
        renderMember(serializer, sample.max);
    }
    // An average over no values means nothing, so it is left out at a zero count even if the mask
    // asks for it.
    if ((sample.outFields & S::Avg) && sample.count != 0)
    {
        serializer.writeName("avg");
        writeStreamDouble(serializer, secondsOf(sample.mean));
    }
    serializer.endObject();
}

// Writes every member whatever the mask says, because the mask is only data here: reading must
// restore the members it hides as well.
template <typename T>
void serializeSample(utils::ISerializer& serializer, const Sample<T>& sample)
{
    serializer.beginObject();
    serializer.writeName("outFields");
    serializer.writeNumber(sample.outFields);
    serializer.writeName("counter");
    serializer.writeNumber(static_cast<long long>(sample.count));
    if constexpr (std::is_integral_v<T>)
    {
        serializer.writeName("sum");
        serializer.writeNumber(sample.sum);
        serializer.writeName("min");
        serializer.writeNumber(sample.min);
        serializer.writeName("max");
        serializer.writeNumber(sample.max);
        serializer.writeName("avg");
        serializer.writeNumber(sample.mean);
    }
    else
    {
        serializer.writeName("sum");
        serializer.writeNumber(sample.sum.count());
        serializer.writeName("min");
        serializer.writeNumber(sample.min.count());
        serializer.writeName("max");
        serializer.writeNumber(sample.max.count());
        serializer.writeName("avg");
        serializer.writeNumber(sample.mean.count());
    }
    serializer.endObject();
}

// Reads one sample member: integers for integer samples, seconds (number or duration object) for durations.
bool readMember(const utils::JsonValuePtr& value, long long& out)
{
    return readSignedInteger(value, out);
}

bool readMember(const utils::JsonValuePtr& value, Seconds& out)
{
    // Reading into a local first keeps out unchanged when the value does not fit.
    double seconds = 0;
    if (!readSeconds(value, seconds))
        return false;
    out = Seconds(seconds);
    return true;
}

// Needs counter, min, max and exactly one of "sum" and "ravg"; outFields and avg may be missing.
// Members are stored as they are found, so a false result can leave the sample partly filled.
template <typename T>
bool readSample(const utils::JsonValuePtr& value, Sample<T>& sample)
{
    using S = Sample<T>;
    if (!value || !value->isObject())
        return false;
    const utils::JsonObject& object = value->asObject();

    long long outFields = 0;
    sample.outFields = readSignedInteger(object.find("outFields"), outFields) ? static_cast<std::int32_t>(outFields)
                                                                              : S::DefaultOutFields;
    long long counter = 0;
    const bool hasCounter = readSignedInteger(object.find("counter"), counter);
    if (hasCounter)
        sample.count = counter;
    // Both names fill the same field. Having both is refused at the end, so the second overwriting
    // the first never yields an accepted sample.
    const bool hasSum = readMember(object.find("sum"), sample.sum);
    const bool hasRavg = readMember(object.find("ravg"), sample.sum);
    const bool hasMin = readMember(object.find("min"), sample.min);
    const bool hasMax = readMember(object.find("max"), sample.max);

    bool hasAvg = false;
    if constexpr (std::is_integral_v<T>)
    {
        // The average of integers may be fractional, so any number is accepted here, unlike for
        // sum, min and max.
        double mean = 0;
        hasAvg = readNumber(object.find("avg"), mean);
        if (hasAvg)
            sample.mean = mean;
    }
    else
    {
        hasAvg = readMember(object.find("avg"), sample.mean);
    }
    // A missing average is derived from the sum: 10 over a count of 4 gives 2.5. The casts prevent
    // integer division, which would give 2, and the zero-count branch prevents dividing by zero.
    if (!hasAvg)
    {
        if (sample.count == 0)
            sample.mean = typename S::Mean{};
        else if constexpr (std::is_integral_v<T>)
            sample.mean = static_cast<double>(sample.sum) / static_cast<double>(sample.count);
        else
            sample.mean = sample.sum / static_cast<double>(sample.count);
    }
    // The inequality of the two flags is an exclusive or: it fails when both sums are present and
    // when neither is.
    return hasCounter && hasMin && hasMax && (hasSum != hasRavg);
}

}  // namespace

void render(utils::ISerializer& serializer, const Value<long long>& element)
{
    serializer.writeNumber(element.value);
}

void render(utils::ISerializer& serializer, const Value<double>& element)
{
    writeStreamDouble(serializer, element.value);
}

void render(utils::ISerializer& serializer, const Value<std::string>& element)
{
    serializer.writeString(element.value);
}

void render(utils::ISerializer& serializer, const Counter<long long>& element)
{
    serializer.writeNumber(element.count);
}

void render(utils::ISerializer& serializer, const Counter<Seconds>& element)
{
    writeStreamDouble(serializer, element.count.count());
}

void render(utils::ISerializer& serializer, const Sample<long long>& element)
{
    renderSample(serializer, element);
}

void render(utils::ISerializer& serializer, const Sample<Seconds>& element)
{
    renderSample(serializer, element);
}

void serialize(utils::ISerializer& serializer, const Value<long long>& element)
{
    serializer.writeNumber(element.value);
}

// Hands the double to writeNumber as it is, without the six-digit rounding that render applies.
void serialize(utils::ISerializer& serializer, const Value<double>& element)
{
    serializer.writeNumber(element.value);
}

void serialize(utils::ISerializer& serializer, const Value<std::string>& element)
{
    serializer.writeString(element.value);
}

void serialize(utils::ISerializer& serializer, const Counter<long long>& element)
{
    serializer.writeNumber(element.count);
}

// Stored as a bare number of seconds, which the matching read accepts.
void serialize(utils::ISerializer& serializer, const Counter<Seconds>& element)
{
    serializer.writeNumber(element.count.count());
}

void serialize(utils::ISerializer& serializer, const Sample<long long>& element)
{
    serializeSample(serializer, element);
}

void serialize(utils::ISerializer& serializer, const Sample<Seconds>& element)
{
    serializeSample(serializer, element);
}

bool read(const utils::JsonValuePtr& value, Value<long long>& element)
{
    return readSignedInteger(value, element.value);
}

bool read(const utils::JsonValuePtr& value, Value<double>& element)
{
    return readNumber(value, element.value);
}

// Only text is accepted; numbers are not converted to strings.
bool read(const utils::JsonValuePtr& value, Value<std::string>& element)
{
    if (!value || !value->isString())
        return false;
    element.value = value->text();
    return true;
}

bool read(const utils::JsonValuePtr& value, Counter<long long>& element)
{
    return readSignedInteger(value, element.count);
}

// Takes a number of seconds or a duration object, so a value of 250 with unit "ms" sets the count
// to 0.25 seconds.
bool read(const utils::JsonValuePtr& value, Counter<Seconds>& element)
{
    return readMember(value, element.count);
}

bool read(const utils::JsonValuePtr& value, Sample<long long>& element)
{
    return readSample(value, element);
}

bool read(const utils::JsonValuePtr& value, Sample<Seconds>& element)
{
    return readSample(value, element);
}

}  // namespace telemetry::element
