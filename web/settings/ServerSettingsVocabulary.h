#pragma once

#include <cstdint>
#include <utility>

// The names and numbers the constants script and the settings page share with the console.
namespace web
{

inline constexpr const char* kEventFilterMaskPath = "Server.filterOutDatabaseEvents";
inline constexpr std::uint32_t kServerSettingsFeature = 8;
// When every event kind is filtered the mask is stored as all bits, not as the 15 bits.
inline constexpr std::uint32_t kAllEventFilterBits = 0x7FFF;
inline constexpr std::uint32_t kEveryEventFiltered = 0xFFFFFFFF;

// Bits of Server.EnabledFeatures as the console's switches.
inline constexpr std::pair<const char*, std::uint32_t> kFeatureBits[] = {
    {"serverStatus", 1},   {"eventsLoad", 2},   {"eventsFilters", 4},
    {"serverSettings", 8}, {"remoteShell", 16}, {"incidentAiChatbot", 32}};

// The settings page's event-filter switches, in the order the page shows them, with their bits.
inline constexpr std::pair<const char*, std::uint32_t> kEventFilterSwitches[] = {
    {"filterOutFilesystemEvents", 0x1},   {"filterOutRegistryEvents", 0x2},
    {"filterOutTCPEvents", 0x4},          {"filterOutHTTPEvents", 0x8},
    {"filterOutDNSEvents", 0x10},         {"filterOutCodeInjectionEvents", 0x20},
    {"filterOutOpenProcessEvents", 0x40}, {"filterOutUserActivityEvents", 0x100},
    {"filterOutAmsiEvents", 0x200},       {"filterOutWmiEvents", 0x400},
    {"filterOutDllLoadEvents", 0x80},     {"filterOutModuleDropEvents", 0x800},
    {"filterOutDriverEvents", 0x1000},    {"filterOutSystemApiCallEvents", 0x2000},
    {"filterOutBehavioralEvents", 0x4000}};

// Build constants of the version information.
inline constexpr const char* kCopyrightLine = "Copyright (c) Korvan. All rights reserved.";
inline constexpr const char* kConsolePackageToolVersion = "9.2.0";
#if defined(__clang__)
inline constexpr const char* kCompilerName = "clang";
inline constexpr const char* kCompilerVersion = __clang_version__;
#elif defined(__GNUC__)
inline constexpr const char* kCompilerName = "gcc";
inline constexpr const char* kCompilerVersion = __VERSION__;
#else
inline constexpr const char* kCompilerName = "unknown";
inline constexpr const char* kCompilerVersion = "";
#endif

// Hosts of the maker's portals the console links to, unless set.
inline constexpr const char* kDefaultAcctraHost = "acctra.korvan.com";
inline constexpr const char* kDefaultMsparaHost = "mspara.korvan.com";
inline constexpr const char* kDefaultHubHost = "hub.korvan.com";

}  // namespace web
