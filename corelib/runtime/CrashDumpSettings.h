#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corelib
{

class RegistryStore;

// The local crash-dump settings of the program, kept in the runtime's registry under the key that names
// them per application, so that the dump settings of every program of the product sit in one place.
inline constexpr const char* kLocalDumpsKey = "SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
inline constexpr const char* kAppDataInfoKey = "Software\\Korvan\\Korvan Security\\CurrentVersion\\Info";
// Dump contents by mode: 1 a small dump, any other non-zero mode a full one.
inline constexpr std::uint32_t kSmallDumpFlags = 6497;
inline constexpr std::uint32_t kFullDumpFlags = 137511;

// The application data directory that the registry names ("AppDataDir"); empty when it names none.
std::string appDataDirectory(RegistryStore& store);
// Its "Diagnostics" folder, where dumps go when no folder is named; empty without an application data
// directory.
std::string defaultDumpFolder(RegistryStore& store);
// The running program's file name (after the last "/" of /proc/self/exe); empty when it cannot be read.
std::string ownExecutableName();
// The application name of a program file: the name up to its first "."; "korvan" for an empty name.
std::string crashDumpApplicationName(const std::string& fileName);

// Mode 0 removes the application's subkey of the local-dump key, leaving the key and other applications'
// subkeys; any other mode writes "DumpFolder", "DumpType" 0 and "CustomDumpFlags" by the mode, and lets the
// process leave a core file by raising its soft core-size limit to the hard one. A missing folder or name
// stands for the defaults; when one of them is still empty nothing is done. Failures are skipped silently:
// the program goes on without local-dump settings.
void configureLocalDumps(RegistryStore& store, std::uint32_t mode, const std::optional<std::string>& folder,
                         const std::optional<std::string>& applicationFileName);

}  // namespace corelib
