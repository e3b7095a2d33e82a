/*
 * Gives the writer tests one set of inputs and three ways to look at output: as compact text,
 * against a stored text, or through an independent JSON reader. The sample records are filled with
 * values that are easy to get wrong, such as numbers beyond 32 bits, quotes inside text and
 * optional names that are absent. Functions are inline or templates because several test sources
 * include them. A changed sample value changes the text of the tests that use that record.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/serialization/JsonSerializer.h"
#include "db/access/Alarm.h"
#include "db/access/Machine.h"
#include "support/TempDir.h"

// Records and helpers that the domain writers' tests share: compact output, golden files and a check of
// the text by Python's own JSON reader.
namespace domain_writers_test
{

// The callback writes into a serializer that lives only for this call, so it must not keep the
// reference. It has to leave a finished value behind, because the text is taken as soon as it
// returns.
inline std::string compactJson(const std::function<void(utils::ISerializer&)>& write)
{
    utils::JsonSerializer serializer(true);
    write(serializer);
    return serializer.takeText();
}

// Looks the text up in the source tree through VQ_SOURCE_DIR, which the build has to define. A
// file that cannot be opened throws, so it is not mistaken for an empty expected text.
inline std::string goldenText(const std::string& name)
{
    const auto path = std::filesystem::path(VQ_SOURCE_DIR) / "tests/web/serialization/golden" / (name + ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("no golden file " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    std::string result = text.str();
    // Editors tend to end a file with a line break that the serializer does not write. Line ends
    // at the very end are dropped, whether LF or CRLF; those inside the text stay and count in a
    // comparison.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}

// Runs Python's json module over the text and the given statements (the document is `doc`); returns what
// the statements print, or "error: ..." when the text is no JSON.
inline std::string pythonOnJson(const std::string& text, const std::string& statements)
{
    // The directory has to stay alive until pclose has returned, because Python opens both files
    // by path.
    vqtest::TempDir dir;
    const auto input = dir.path() / "doc.json";
    const auto script = dir.path() / "check.py";
    // Both streams are temporaries, so each file is flushed and closed at the end of its
    // statement. Python therefore finds complete files when it is started below.
    std::ofstream(input, std::ios::binary) << text;
    std::ofstream(script) << "import json, sys\n"
                             "try:\n"
                             "    doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                             "except ValueError as error:\n"
                             "    print('error: %s' % error)\n"
                             "    sys.exit(0)\n"
                          << statements << "\n";
    // The single quotes keep a path with blanks in one shell argument. The script reads the
    // document from its first argument, sys.argv[1].
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + input.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start python3");
    std::string output;
    std::array<char, 4096> buffer{};
    // The buffer has no terminator, so the number of bytes read is passed along. A read of 0 bytes
    // ends the loop.
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), read);
    pclose(pipe);
    return output;
}

// The generator takes digits in either case and throws on malformed text, so a typing error in a
// sample stops the test.
inline boost::uuids::uuid uuidOf(const char* text)
{
    return boost::uuids::string_generator()(std::string(text));
}

// Takes calendar numbers and converts them to the tm convention of years since 1900 and months
// from 0: 2024, 3 becomes tm_year 124, tm_mon 2. Weekday and day of the year stay 0, and nothing
// is normalized, so callers pass a real date.
inline std::tm utcTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// Makes a digest of consecutive bytes, so that swapped or dropped bytes are visible:
// digestOf<20>(0xA0) runs from A0 to B3. The cast wraps past 255 back to 0.
template <std::size_t N>
std::array<std::uint8_t, N> digestOf(std::uint8_t first)
{
    std::array<std::uint8_t, N> digest{};
    for (std::size_t i = 0; i < N; ++i)
        digest[i] = static_cast<std::uint8_t>(first + i);
    return digest;
}

inline da::Machine sampleMachine()
{
    da::Machine machine;
    machine.id = 12;
    machine.name = "pc-12";
    machine.lastEvents = utcTime(2024, 3, 4, 5, 6, 7);
    machine.agentVersion = "2.1.0.40";
    machine.removed = false;
    machine.lastConnected = utcTime(2024, 3, 4, 5, 0, 0);
    machine.endpoint = true;
    machine.osFamily = machine_data::OsFamily::Linux;
    machine.osArchitecture = 9;
    machine.osVersion = "6.1";
    machine.groupName = "Servers";
    machine.uuid = uuidOf("A1B2C3D4-0000-4000-8000-00000000000C");
    // Above the 32-bit range, while eventsStored is small, so mixing up or narrowing the two
    // counters shows in the text.
    machine.eventsReceived = 5000000000;
    machine.eventsStored = 42;
    machine.endpointVersion = "11.0";
    machine.status = 1;
    machine.statusScore = 70;
    machine.informationalAlarms = 1;
    machine.warningAlarms = 2;
    machine.threatAlarms = 3;
    machine.fqdn = "pc-12.corp.test";
    machine.description = "build \"box\"";
    machine.fileHashType = 3;
    // One tag without a localized name and one with it, which covers both forms of the optional.
    machine.tags = {{"a", std::nullopt}, {"b", "Bee"}};
    machine.isolated = da::Machine::IsolationType::IsolatedByRule;
    machine.osName = "Debian";
    machine.supportsNetworkIsolation = true;
    return machine;
}

inline da::Alarm sampleAlarm()
{
    da::Alarm alarm;
    alarm.uuid = uuidOf("0FA1B2C3-D4E5-4F60-8A7B-9C0D1E2F3A4B");
    alarm.id = 77;
    alarm.severityScore = 85;
    alarm.severity = 3;
    alarm.creationTime = utcTime(2024, 1, 2, 3, 4, 5);
    alarm.ruleName = "Shell from office";
    alarm.ruleCloudId.ruleUuid = uuidOf("11111111-2222-3333-4444-555555555555");
    alarm.moduleFirstSeenLocally = utcTime(2023, 12, 31, 23, 59, 59);
    alarm.processIntegrityLevel = 8192;
    alarm.userInfo.userId = 3;
    alarm.userInfo.userName = "alice";
    alarm.userInfo.realName = "Alice Doe";
    alarm.computerOsFamily = machine_data::OsFamily::Windows;
    alarm.childModuleSha1 = digestOf<20>(0xA0);
    alarm.childModuleSha256 = digestOf<32>(0x10);
    alarm.srcPort = 65535;
    // Beyond the signed 32-bit range, so it would come out negative if it were written as an int.
    alarm.dstPort = 4000000000u;
    alarm.event.id = 9000000000;
    // One argument of each of three kinds, plain text, process and module, so that a writer has to
    // handle each alternative. The order matters to a comparison of the text.
    alarm.event.arguments = {std::string("opened"), events::ProcessArgument{"cmd.exe (4)", 5},
                             events::ModuleArgument{6, true, false, true, "a.dll"}};
    alarm.mitreFields = {{"T1059", "Command and Scripting Interpreter"}};
    alarm.blockedHash = false;
    alarm.tags = {{"x", std::nullopt}};
    alarm.riskScoreIncreaseForParentProcess = 4;
    return alarm;
}

}  // namespace domain_writers_test
