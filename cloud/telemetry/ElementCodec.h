#pragma once

#include <string>

#include "cloud/telemetry/MetricElements.h"
#include "common/json/JsonValue.h"
#include "common/serialization/ISerializer.h"

// How each metric element merges, renders into upload texts, writes into a serializer and reads from JSON.
// Overloads per element type, so that Metric<E> and Metrics<K, E> are written once.
namespace telemetry::element
{

// A double as an output stream writes it by default (six significant digits); null when not finite.
void writeStreamDouble(utils::ISerializer& serializer, double value);

// Integer members: only the signed integer kind of the JSON model.
bool readSignedInteger(const utils::JsonValuePtr& value, long long& out);
// Any number.
bool readNumber(const utils::JsonValuePtr& value, double& out);
// A number of seconds or a duration object.
bool readSeconds(const utils::JsonValuePtr& value, double& out);

template <typename T>
void merge(Value<T>& target, const Value<T>& other)
{
    target.value = other.value;
}

template <typename T>
void merge(Counter<T>& target, const Counter<T>& other)
{
    target.count += other.count;
}

template <typename T>
void merge(Sample<T>& target, const Sample<T>& other)
{
    target.merge(other);
}

// Upload texts.
void render(utils::ISerializer& serializer, const Value<long long>& element);
void render(utils::ISerializer& serializer, const Value<double>& element);
void render(utils::ISerializer& serializer, const Value<std::string>& element);
void render(utils::ISerializer& serializer, const Counter<long long>& element);
void render(utils::ISerializer& serializer, const Counter<Seconds>& element);
void render(utils::ISerializer& serializer, const Sample<long long>& element);
void render(utils::ISerializer& serializer, const Sample<Seconds>& element);

// Serializer form: values and counts bare, samples with all six members.
void serialize(utils::ISerializer& serializer, const Value<long long>& element);
void serialize(utils::ISerializer& serializer, const Value<double>& element);
void serialize(utils::ISerializer& serializer, const Value<std::string>& element);
void serialize(utils::ISerializer& serializer, const Counter<long long>& element);
void serialize(utils::ISerializer& serializer, const Counter<Seconds>& element);
void serialize(utils::ISerializer& serializer, const Sample<long long>& element);
void serialize(utils::ISerializer& serializer, const Sample<Seconds>& element);

// Reading: false when the value does not fit; the element may be partly changed then.
bool read(const utils::JsonValuePtr& value, Value<long long>& element);
bool read(const utils::JsonValuePtr& value, Value<double>& element);
bool read(const utils::JsonValuePtr& value, Value<std::string>& element);
bool read(const utils::JsonValuePtr& value, Counter<long long>& element);
bool read(const utils::JsonValuePtr& value, Counter<Seconds>& element);
bool read(const utils::JsonValuePtr& value, Sample<long long>& element);
bool read(const utils::JsonValuePtr& value, Sample<Seconds>& element);

}  // namespace telemetry::element
