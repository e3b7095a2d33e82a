// Parsing and writing a ~1 MB document of console-like records with our JSON library, side by side
// with nlohmann::json as the yardstick.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>

#include <fmt/format.h>

#include "common/json/JsonEscape.h"
#include "common/json/JsonValue.h"

namespace
{

// The escaping turns CORP\bob into CORP\\bob, without which the backslash would make the document
// invalid JSON.
std::string jsonQuoted(const std::string& text)
{
    return "\"" + utils::jsonEscaped(text) + "\"";
}

// Detections as the console lists them: ids, names, paths with backslashes, command lines with
// quotes, times, scores, flags, tags and a nested process record.
std::string makeConsoleDocument(std::size_t targetBytes)
{
    // A fixed seed gives the same sequence in every run, so results from different runs are about
    // the same document.
    std::mt19937_64 random(42);
    const char* severities[] = {"INFO", "WARNING", "THREAT"};
    const char* tags[] = {"lateral-movement", "persistence", "credential-access", "discovery", "execution"};
    const char* users[] = {"CORP\\alice", "CORP\\bob", "NT AUTHORITY\\SYSTEM", "CORP\\\u00e9milie"};
    std::string text = "{\"count\":0,\"value\":[";
    // The size is checked before a record is added, so the text ends a little past the target, by
    // no more than the last record and the closing brackets.
    for (std::size_t id = 1; text.size() < targetBytes; ++id)
    {
        if (id > 1)
            text += ",";
        // One draw feeds all fields of a record; shifts and remainders take different parts of it.
        std::uint64_t r = random();
        std::string path = fmt::format("C:\\Windows\\System32\\svc{:04}\\worker{}.exe", r % 9973, r % 17);
        std::string commandLine =
            fmt::format("\"{}\" --config \"C:\\ProgramData\\app\\{}.ini\" -v {}", path, r % 211, r % 5);
        // Doubled braces print as single ones, and the arguments must keep the order of the
        // placeholders. Values that may hold backslashes or quotes go through jsonQuoted; numbers
        // and hex digits need no escaping. The sha1 text is 16 + 16 + 8 = 40 hex digits.
        text += fmt::format(
            "{{\"id\":{},\"uuid\":\"{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}\",\"computerName\":{},\"ruleName\":{},"
            "\"severity\":{},\"severityScore\":{},\"score\":{},\"resolved\":{},\"priority\":null,"
            "\"creationTime\":\"2026-12-{:02}T{:02}:{:02}:{:02}Z\",\"tags\":[{},{}],"
            "\"process\":{{\"id\":{},\"path\":{},\"commandLine\":{},\"user\":{},\"sha1\":\"{:016X}{:016X}{:08X}\"}}}}",
            id, r & 0xFFFFFFFF, (r >> 32) & 0xFFFF, (r >> 48) & 0xFFF, r & 0xFFF, r & 0xFFFFFFFFFFFF,
            jsonQuoted(fmt::format("desktop-{:05}.corp.example.com", r % 40000)),
            jsonQuoted(fmt::format("Suspicious child of {} [A{:04}]", path, r % 3000)), jsonQuoted(severities[r % 3]),
            r % 101, static_cast<double>(r % 100000) / 997.0, (r & 1) ? "true" : "false", 1 + r % 28, r % 24, r % 60,
            (r >> 8) % 60, jsonQuoted(tags[r % 5]), jsonQuoted(tags[(r >> 3) % 5]), r % 65536, jsonQuoted(path),
            jsonQuoted(commandLine), jsonQuoted(users[r % 4]), r, ~r, static_cast<std::uint32_t>(r >> 7));
    }
    text += "]}";
    return text;
}

// Built once, on first use, so all four benchmarks work on the same text of at least 1048576
// bytes.
const std::string& document()
{
    static const std::string text = makeConsoleDocument(1 << 20);
    return text;
}

// The parsed value is destroyed at the end of each pass, so the time covers freeing the tree as
// well as building it.
void BM_ParseOurs(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state)
    {
        auto value = utils::JsonValue::parseTextDefault(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);

// The same loop as for our parser, freeing included, so the two rates compare directly.
void BM_ParseNlohmann(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state)
    {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);

void BM_WriteOurs(benchmark::State& state)
{
    const std::string& text = document();
    // Parsed once, before timing, so the loop measures writing alone.
    auto value = utils::JsonValue::parseTextDefault(text);
    for (auto _ : state)
    {
        std::string out = utils::JsonValue::write(value.get());
        benchmark::DoNotOptimize(out);
    }
    // The rate counts the source text, not the output, so both writers are measured against the
    // same number of bytes even if their outputs differ in length.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond);

void BM_WriteNlohmann(benchmark::State& state)
{
    const std::string& text = document();
    auto value = nlohmann::json::parse(text);
    for (auto _ : state)
    {
        // Without arguments dump writes the compact form, with no indentation or line breaks.
        std::string out = value.dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace
