/*
 * Translates the name of a scanner module, as a rule writes it, into the module's number. The
 * names sit in one constexpr table that is walked from the front; nothing changes at run time, so
 * calls need no set-up and no locking. EndpointProvider uses the number as the rule's value for
 * its Scanner property, whose event side is the scanner id of a malware alarm.
 */
#include "rules/providers/EndpointScannerNames.h"

#include <array>

#include "rules/providers/CaseInsensitiveLess.h"

namespace rules
{

namespace endpoint_scanner_names_detail
{

// One name of one module. A module takes two neighbouring entries with the same code, the long
// name first: OnAccessFileScanner and OAFS both carry 1. The 140 entries are thus 70 modules in
// seven families, 1 to 10, then 101 to 110 and so on up to 601 to 610. The array size is written
// out by hand: an entry too many does not compile, while an entry too few leaves a last one with
// an empty name and code 0.
struct ScannerName
{
    // Views a string literal, which lives as long as the program, so an entry owns nothing.
    std::u16string_view name;
    std::int64_t code;
};

// Each scanner module by its descriptive name and its short code; the codes come in families of
// ten.
constexpr std::array<ScannerName, 140> kScannerNames{{
    {u"OnAccessFileScanner", 1},
    {u"OAFS", 1},
    {u"OnDemandFileScanner", 2},
    {u"ODFS", 2},
    {u"MemoryScanner", 3},
    {u"MEMS", 3},
    {u"StartupScanner", 4},
    {u"STRS", 4},
    {u"BootSectorScanner", 5},
    {u"BOOT", 5},
    {u"ArchiveUnpacker", 6},
    {u"ARCU", 6},
    {u"RuntimePackerEmulator", 7},
    {u"RPEM", 7},
    {u"SelfExtractorReader", 8},
    {u"SFXR", 8},
    {u"MailboxScanner", 9},
    {u"MBXS", 9},
    {u"MailAttachmentScanner", 10},
    {u"MATS", 10},
    {u"WebTrafficScanner", 101},
    {u"WTRS", 101},
    {u"UrlReputationFilter", 102},
    {u"URLF", 102},
    {u"ScriptInterpreterMonitor", 103},
    {u"SIMN", 103},
    {u"MacroDocumentScanner", 104},
    {u"MDOC", 104},
    {u"PdfDocumentScanner", 105},
    {u"PDFS", 105},
    {u"ExecutableHeuristics", 106},
    {u"EXHE", 106},
    {u"GenericSignatureEngine", 107},
    {u"GSIG", 107},
    {u"BehaviourMonitor", 108},
    {u"BEHM", 108},
    {u"RansomwareShield", 109},
    {u"RANS", 109},
    {u"ExploitBlocker", 110},
    {u"EXPB", 110},
    {u"NetworkAttackShield", 201},
    {u"NATS", 201},
    {u"BotnetProtection", 202},
    {u"BOTP", 202},
    {u"DeviceAccessControl", 203},
    {u"DACL", 203},
    {u"RemovableMediaScanner", 204},
    {u"RMSC", 204},
    {u"RegistryMonitor", 205},
    {u"REGM", 205},
    {u"WmiDatabaseScanner", 206},
    {u"WMIS", 206},
    {u"ScheduledTaskScanner", 207},
    {u"STSK", 207},
    {u"ServiceImageScanner", 208},
    {u"SVCS", 208},
    {u"DriverImageScanner", 209},
    {u"DRVS", 209},
    {u"FirmwareScanner", 210},
    {u"FWSC", 210},
    {u"UefiVariableScanner", 301},
    {u"UEFI", 301},
    {u"CloudLookupEngine", 302},
    {u"CLDL", 302},
    {u"CloudSandbox", 303},
    {u"CSBX", 303},
    {u"MachineLearningClassifier", 304},
    {u"MLCL", 304},
    {u"DeepBehaviourInspection", 305},
    {u"DBIN", 305},
    {u"AdvancedMemoryInspector", 306},
    {u"AMIN", 306},
    {u"PotentiallyUnwantedDetector", 307},
    {u"PUAD", 307},
    {u"UnsafeApplicationDetector", 308},
    {u"UAPD", 308},
    {u"SuspiciousApplicationDetector", 309},
    {u"SAPD", 309},
    {u"TokenManipulationGuard", 310},
    {u"TMGD", 310},
    {u"CredentialAccessGuard", 401},
    {u"CAGD", 401},
    {u"ProcessHollowingGuard", 402},
    {u"PHGD", 402},
    {u"CodeInjectionGuard", 403},
    {u"CIGD", 403},
    {u"ShellcodeDetector", 404},
    {u"SHCD", 404},
    {u"JavaArchiveScanner", 405},
    {u"JARS", 405},
    {u"DotNetAssemblyScanner", 406},
    {u"DNAS", 406},
    {u"PowerShellContentScanner", 407},
    {u"PSCS", 407},
    {u"JavaScriptEmulator", 408},
    {u"JSEM", 408},
    {u"VisualBasicScriptScanner", 409},
    {u"VBSS", 409},
    {u"BatchFileScanner", 410},
    {u"BATS", 410},
    {u"InstallerPackageScanner", 501},
    {u"INPS", 501},
    {u"DiskImageScanner", 502},
    {u"DISK", 502},
    {u"ContainerImageScanner", 503},
    {u"CTIS", 503},
    {u"EmailClientPlugin", 504},
    {u"ECPL", 504},
    {u"BrowserExtensionScanner", 505},
    {u"BEXS", 505},
    {u"DnsTrafficFilter", 506},
    {u"DNSF", 506},
    {u"SmbTrafficScanner", 507},
    {u"SMBS", 507},
    {u"RdpBruteForceGuard", 508},
    {u"RDPG", 508},
    {u"PasswordSprayGuard", 509},
    {u"PSGD", 509},
    {u"LateralMovementDetector", 510},
    {u"LMVD", 510},
    {u"IdleTimeScanner", 601},
    {u"IDLE", 601},
    {u"ScheduledScan", 602},
    {u"SCHS", 602},
    {u"CustomScan", 603},
    {u"CUST", 603},
    {u"ContextMenuScan", 604},
    {u"CTXM", 604},
    {u"CommandLineScanner", 605},
    {u"CLSC", 605},
    {u"RemoteAdministrationScan", 606},
    {u"RADM", 606},
    {u"QuarantineRescan", 607},
    {u"QRES", 607},
    {u"HostIntrusionPrevention", 608},
    {u"HIPS", 608},
    {u"FirewallModule", 609},
    {u"FWMD", 609},
    {u"WebAccessProtection", 610},
    {u"WEBP", 610},
}};

}  // namespace endpoint_scanner_names_detail

// code is written only on a match; a caller that gets false finds its variable unchanged.
bool findEndpointScannerCode(std::u16string_view name, std::int64_t& code)
{
    // An unknown name costs one comparison per entry. The order of the table does not affect the
    // result as long as no name occurs twice; with a duplicate, the entry nearer the front would
    // win.
    for (const auto& entry : endpoint_scanner_names_detail::kScannerNames)
    {
        // Whole names are compared, not prefixes: hips misses HostIntrusionPrevention, matches
        // HIPS in the next entry and gives 608.
        if (equalsIgnoringCase(name, entry.name))
        {
            code = entry.code;
            return true;
        }
    }
    return false;
}

std::size_t endpointScannerNameCount() noexcept
{
    // Counts names and not modules, so 140 for the 70 modules.
    return endpoint_scanner_names_detail::kScannerNames.size();
}

}  // namespace rules
