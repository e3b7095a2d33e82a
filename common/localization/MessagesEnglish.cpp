// English texts of the user-facing messages, by message id. Absent ids are not used.
#include "common/localization/MessageTables.h"

namespace utils
{

// Position alone sets the id: the numbers in comments are unchecked, so an inserted or removed
// line shifts all later messages. Keep nullptr for absent ids. Entries left off the end become
// null, while a 346th fails to compile. Texts go through fmt, so literal braces must be doubled,
// and {} can't be mixed with {0} in one text. Placeholders must match the caller's arguments: id
// 160 given only a drive fails on {1}, and since English is the last fallback, the raw text is
// shown. Surplus arguments are ignored. The header's extern declaration gives this const array
// external linkage.
const char* const EnglishMessages[345] = {
    /* 0 */ "Access denied to the file \"{0}\". Please select a different file or start the installation process with "
            "elevated privileges.",
    /* 1 */ "Access is denied to the file \"{0}\". Execute the following command in an elevated command prompt:\n{1}",
    /* 2 */
    "Can't access the file(s) from the provided path. Please ensure that the target of the provided path is either a "
    "file or a symbolic link, and that it exists and is readable by the current user. Also, the location of the "
    "file(s) shouldn't change.",
    /* 3 */ nullptr,
    /* 4 */ nullptr,
    /* 5 */ nullptr,
    /* 6 */ nullptr,
    /* 7 */ "A problem occurred while adding tags for the rule.",
    /* 8 */ "Can't add the new exclusion {0}.",
    /* 9 */ "If a variable doesn't exist, add it at the end of the my.ini file.",
    /* 10 */ "Advanced query",
    /* 11 */ "Make sure the following requirements are met for MS SQL Server:{0}",
    /* 12 */
    "The currently set recovery model can double the disk space used by the database. Ensure that you have enough disk "
    "space for this or switch to the simple recovery model",
    /* 13 */
    "Follow the steps below to reconfigure MySQL:\\par 1. Open my.ini configuration file in a text editor. On Windows "
    "systems this file is typically in C:\\\\ProgramData\\\\MySQL\\\\MySQL Server 8.0\\\\ folder.\\par 2. Find the "
    "following variables and change their values:{0}\\par\\li400 If a variable doesn't exist add it at the end of "
    "my.ini file.\\par\\pard 3. Save my.ini file.\\par 4. Restart MySQL service.",
    /* 14 */
    "innodb_buffer_pool_size should be set to 80% percent of the memory, at least 1GB. For instance if the server has "
    "16GB of RAM it should be set in the following way: innodb_buffer_pool_size=12G",
    /* 15 */ "event_scheduler should be set to ON",
    /* 16 */
    "general-log is ON. This log can increase the disk space used by the database. Ensure that you have enough disk "
    "space for this log or set general-log to 0",
    /* 17 */ "innodb_flush_log_at_trx_commit should be set to 1",
    /* 18 */ "innodb_log_file_size should be set to 50% of value of setting innodb_buffer_pool_size",
    /* 19 */ "innodb_redo_log_capacity should be set to the value of setting innodb_buffer_pool_size",
    /* 20 */ "local_infile should be set to 1",
    /* 21 */
    "The binary log is enabled. This log can double the disk space used by the database. Ensure that you have enough "
    "disk space for this log or if you don't use it for a backup or a replication disable it. To disable the binary "
    "log add disable-log-bin entry to my.ini.",
    /* 22 */ "max_connections should be greater than or equal to 300",
    /* 23 */ "open_files_limit should be set to 30000",
    /* 24 */
    "slow-query-log is ON. This log can increase the disk space used by the database. Ensure that you have enough disk "
    "space for this log or set slow-query-log to 0",
    /* 25 */ "thread_stack should be set to 256K",
    /* 26 */ "wait_timeout should be set to 900",
    /* 27 */ "No",
    /* 28 */ "Yes",
    /* 29 */ "Argument",
    /* 30 */ "At least one tag contains a comma.",
    /* 31 */ "An automatic event filter was created: ",
    /* 32 */ "{0}:\n\n{1}.\n\nReview the created exclusion and verify if it works as expected.",
    /* 33 */ "An error occurred while making a backup of certificate authorities.",
    /* 34 */ "An error occurred while making a backup of the PFX certificate.",
    /* 35 */
    "The binary log is enabled. This log can double the disk space used by the database. Ensure that you have enough "
    "disk space for this log, or if you don't use it for a backup or a replication, disable it. To disable the binary "
    "log, add the disable-log-bin entry to my.ini.",
    /* 36 */ "Can't open \"{0}\".",
    /* 37 */ "Couldn't stop the service.",
    /* 38 */ "The attribute can't contain a semicolon.",
    /* 39 */ "Not all required settings were set. Please provide all required data.",
    /* 40 */
    "Certificate validation failed. Please make sure that all certificate authorities used in the given certificate's "
    "chain are present on the list and valid.",
    /* 41 */ "The installer was unable to check the required configuration.",
    /* 42 */ "An error occurred while checking the database server's configuration.",
    /* 43 */ "The installer was unable to check if database cleanup is running.",
    /* 44 */ "Please make sure the user \"{0}\" has permission to create a database and a tablespace.\n\n{1}",
    /* 45 */ "An error occurred while checking privileges.",
    /* 46 */ "Can't check the rule. Empty request received.",
    /* 47 */ "An error occurred while making sure the self-defense is disabled.",
    /* 48 */ "Command line",
    /* 49 */ "Comment",
    /* 50 */ "An error has occurred in the configuration engine. Please try repairing the installation.",
    /* 51 */ "The configuration file doesn't exist. Searched path: \"{0}\".",
    /* 52 */ "Connecting to {0}...",
    /* 53 */ "Unable to connect to the database with the provided settings. {0}",
    /* 54 */ "Couldn't continue disabling self-defense during the following operation: {0}.",
    /* 55 */ "Can't convert the certificate.",
    /* 56 */ "Couldn't convert the values of certificate validity dates.",
    /* 57 */ "An error occurred while copying certificates to the temp folder.",
    /* 58 */ "An error occurred while copying certificate authorities to the temp folder.",
    /* 59 */ "An error occurred while copying Korvan Orvel certificate authorities to the temp folder.",
    /* 60 */ "An error occurred while copying the policy to the temp folder.",
    /* 61 */ "The country code must contain two letters.",
    /* 62 */ "An error occurred while creating canary files.",
    /* 63 */ "An error occurred while creating an Korvan Orvel certificate authority file.",
    /* 64 */ "Can't create a new exclusion: {0}",
    /* 65 */ "Can't create a new rule. Empty request received.",
    /* 66 */ "Can't create the new rule: {0}",
    /* 67 */ "Creating {0} database.",
    /* 68 */ "Creating database: {0}%",
    /* 69 */ "A problem occurred while creating the rule.",
    /* 70 */ "Cross-tenant incidents are not supported",
    /* 71 */
    "Cross-tenant incident creation is currently not supported. For more information, visit our Online Help or contact "
    "Technical Support for assistance.",
    /* 72 */ "Custom action has crashed.",
    /* 73 */ "The database cleanup is running.",
    /* 74 */ "{0} {1} is not supported. The minimum supported version is {2}.{3}.{4}.",
    /* 75 */ "Unsupported DBMS system.",
    /* 76 */
    "The database setting \"{0}\" can significantly increase the database size and required disk space.\n\nMake sure "
    "that enough disk space is available or adjust the database configuration.",
    /* 77 */ nullptr,
    /* 78 */ "Can't delete the credentials for \"{0}\".",
    /* 79 */ "An error occurred while deleting an existing database.",
    /* 80 */ "A problem occurred while deleting outdated exclusions.",
    /* 81 */
    "{} is deprecated and will no longer be supported by Korvan Sentivar Server starting from the next version "
    "release. Please upgrade to the latest LTS version before then.",
    /* 82 */ "Description",
    /* 83 */ "Detections",
    /* 84 */
    "Due to the high number of occurrences, the detection \"{0}\"\nhas been temporarily muted on the computer {1} "
    "between {2} and {3}.\n\nCreate an exclusion or disable this detection.",
    /* 85 */
    "Due to the high number of occurrences, the detection \"{0}\"\nhas been temporarily muted on the server between "
    "{1} and {2}.\n\nCreate an exclusion or disable this detection.",
    /* 86 */ "Unable to download the certificate. The certificate authority is missing.",
    /* 87 */ "Dropper SHA1",
    /* 88 */ "Dropper SHA256",
    /* 89 */ "Dropping the existing {0} database \"{1}\".",
    /* 90 */ nullptr,
    /* 91 */ "Korvan Sentivar Server Total In",
    /* 92 */ "Korvan Sentivar Server Total Out",
    /* 93 */
    "Some detections could be automatically silenced by an exclusion that is currently disabled:\n\n{0}\n\nConsider "
    "whether the exclusion should be enabled.",
    /* 94 */ "An error occurred when copying a connector-side certificate to an application directory.",
    /* 95 */ "An error occurred when copying a certificate authority to an application directory.",
    /* 96 */ "Events",
    /* 97 */
    "{0} event filter(s) couldn't be converted to use the new target mechanism. Review the event filter(s) with 0 "
    "targets in the \"Event filters\" view and assign them targets manually.",
    /* 98 */
    "{0} exclusion(s) couldn't be converted to use the new target mechanism. Review the exclusion(s) with 0 targets in "
    "the \"Exclusions\" view and assign them targets manually.",
    /* 99 */ "Missing definition",
    /* 100 */ "The exclusion size exceeds the DB constraint.",
    /* 101 */ "Executables",
    /* 102 */ "Can't fetch the exclusion from the database {0}.",
    /* 103 */ "Can't fetch IDs for the currently-installed exclusions.",
    /* 104 */
    "The type of application was found, but the version of the application couldn't be found. Is the application "
    "64-bit? {0}.",
    /* 105 */ "2. Find the following variables and change their values:",
    /* 106 */ "An automatic exclusion was created for the following rule due to a high number of generated detections",
    /* 107 */ "Follow the steps below to reconfigure MySQL:",
    /* 108 */ "There's not enough disk space on the database drive to store data from endpoints.",
    /* 109 */
    "There's not enough disk space on drive {0} to store data from endpoints.\n\nEnsure at least {1} of available disk "
    "space on drive {0}.",
    /* 110 */ "Unable to get the database directory for the database upgrade.",
    /* 111 */
    "Can't get the CA used to create the Korvan Orvel certificate. Please specify the path to this CA using "
    "P_PATH_OF_TALISO_CERT_AUTH or check the connection to Korvan Orvel so the installer can download the CA "
    "automatically.",
    /* 112 */ "Unable to get the required space for the database upgrade.",
    /* 113 */ "Can't get the rule family for the exclusion {0}.",
    /* 114 */ "Unable to get the Database Management System version.",
    /* 115 */ "GUID can be used for internal rules only",
    /* 116 */ "Host can't be empty.",
    /* 117 */ "Can't import exclusions: {0}",
    /* 118 */ "An error occurred while importing settings.",
    /* 119 */ "An error occurred while importing the settings from the database.",
    /* 120 */
    "innodb_buffer_pool_size should be set to 80% percent of the memory, at least 1 GB. For instance, if the server "
    "has 16 GB of RAM, it should be set in the following way: innodb_buffer_pool_size=12G",
    /* 121 */ "innodb_log_file_size should be set to 50% of the value of the setting innodb_buffer_pool_size",
    /* 122 */ "innodb_redo_log_capacity should be set to the value of the setting innodb_buffer_pool_size",
    /* 123 */ "Installing default exclusions: {0}%",
    /* 124 */ "Installing default rules: {0}%",
    /* 125 */ "The password is not valid for the given file.",
    /* 126 */ "The database server is not configured correctly.",
    /* 127 */ "Incorrect date format. The correct format is YYYY-MM-DD.",
    /* 128 */
    "The provided host contains unallowed characters. Only letters, numbers, dots, underscores and hyphens are "
    "allowed. Remove protocol prefixes like \"http://\" and port number suffixes like \":80\".",
    /* 129 */ "{0} argument can't be cast to an integer value: {1}.",
    /* 130 */
    "Please specify the database instance name in the hostname field, separating it from the hostname with a "
    "backslash. For example, HOSTNAME\\DB_INSTANCE_NAME.",
    /* 131 */ "Incorrect password. Please try again.",
    /* 132 */
    "Invalid port number: \"{0}\". Port numbers must be integers without additional characters, ranging from 1 to "
    "65535.",
    /* 133 */ "Rule definition doesn't support root element: \"{}\"",
    /* 134 */ "The rule definition is invalid.",
    /* 135 */ "Invalid rule reference: \"{}\"",
    /* 136 */ "One of the specified search engine links is invalid.",
    /* 137 */ "The file has incorrect syntax or the file type isn't XML.",
    /* 138 */ "IP address",
    /* 139 */ "{0} should be set to {1}",
    /* 140 */ "An error occurred when trying to kill VQConnectorProxy.",
    /* 141 */ "Learning mode created an automatic exclusion for the following rule",
    /* 142 */ "Repunet® connectivity",
    /* 143 */ "Korvan Sentivar can't connect to Korvan Repunet® servers. Please check your network connectivity.",
    /* 144 */ "Groups couldn't be loaded from the database.",
    /* 145 */ "There was a problem while loading the rule from the XML.",
    /* 146 */
    "{0} is ON. This log can increase the disk space used by the database. Ensure that you have enough disk space for "
    "this log or set {0} to 0",
    /* 147 */ "MAC address",
    /* 148 */ "Make sure the following requirements are met for MS SQL Server:",
    /* 149 */ "MD5",
    /* 150 */ "Missing Korvan Orvel permissions",
    /* 151 */
    "{0} Server requires these permissions to work correctly. Please change the permission set in Korvan Orvel and "
    "click \"Retry\".",
    /* 152 */ "Unable to check for the property for the immediate certificate authority.",
    /* 153 */ "Unable to create a record for the new control.",
    /* 154 */ "Unable to get CustomActionData.",
    /* 155 */ "Unable to get the property for the immediate certificate authority.",
    /* 156 */ "Unable to open the database of the MSI package.",
    /* 157 */
    "Couldn't find MSVC C++ runtime {1} installed on the system. Please install it from the following link:\n{0}\nand "
    "then try installing this application again.",
    /* 158 */ "Name",
    /* 159 */ "Note",
    /* 160 */ "Not enough free disk space. The space required on {0} is {1} bytes.",
    /* 161 */
    "The currently set recovery model can double the disk space used by the database. Ensure that you have enough disk "
    "space for this or switch to the simple recovery model.",
    /* 162 */ "Not admin user detected.",
    /* 163 */ "No XML code found",
    /* 164 */ "There is no obtainable source of the *.msi package.",
    /* 165 */ "Only a privileged user can repair or uninstall the Korvan Sentivar Connector.",
    /* 166 */ "Can't open the certificate. Please check the password for the certificate.",
    /* 167 */
    "1. Open my.ini configuration file in a text editor. On Windows systems this file is typically in "
    "C:\\ProgramData\\MySQL\\MySQL Server 8.0\\ folder.",
    /* 168 */ "Failed to open the .ini file: {0}.",
    /* 169 */ "This action isn't supported for a closed incident",
    /* 170 */
    "This action can't be performed on a closed incident. To perform this action, you must reopen the incident.",
    /* 171 */ "Origins",
    /* 172 */ "It wasn't possible to parse the rule and add the {0} tag",
    /* 173 */ "The passwords are different.",
    /* 174 */ "The password is too long. The maximum password length is 256 characters.",
    /* 175 */ "Please select a certificate.",
    /* 176 */ "Port {0} can't be used by the application. Please choose a different one. {1}",
    /* 177 */ "Port {0} is used by another application. Please choose a different one. {1}",
    /* 178 */ "An error occurred while preparing the database.",
    /* 179 */ "An error occurred while preparing for deferred actions.",
    /* 180 */ "An error occurred while preparing directories.",
    /* 181 */ "Unable to prepare for uninstallation.",
    /* 182 */ "An error occurred while preparing temporary files.",
    /* 183 */ "Preparing database tables: {0}%",
    /* 184 */ "Problem with parsing the exclusion {0}.",
    /* 185 */ "Processes",
    /* 186 */
    "The database cleanup failed with the following error:\n\n{0}\n\nMake sure there's enough disk space available and "
    "contact our Technical Support if the error persists.",
    /* 187 */ "An error occurred while reading Korvan Sentivar Connector properties.",
    /* 188 */ "An error occurred while reading the rule from the database.",
    /* 189 */ "Couldn't recognize the application type.",
    /* 190 */ "The following rules provided as reference don't exist: \"{}\"",
    /* 191 */ "An error occurred while removing canary files.",
    /* 192 */ "An error occurred while removing the configuration.",
    /* 193 */ "An error occurred while removing Korvan Sentivar Connector data from the ProgramData folder.",
    /* 194 */ "An error occurred while removing Korvan Sentivar Server data from the ProgramData folder.",
    /* 195 */ "An error occurred while removing temporary files.",
    /* 196 */ "Incident rule creation is no longer possible",
    /* 197 */
    "Due to architectural changes in the Korvan Orvel platform, creating new Incident Rules is no longer "
    "supported.\nExisting Incident Rules will be migrated to Detection Rules in June 2026.",
    /* 198 */ "No body found",
    /* 199 */ "Resolve detections matched by the exclusion: {0}",
    /* 200 */ "Failed to resolve the server port. {0}",
    /* 201 */ "4. Restart the MySQL service.",
    /* 202 */ "An error occurred while restoring certificate authorities.",
    /* 203 */ "An error occurred while restoring the PFX certificate.",
    /* 204 */
    "{0} rules(s) couldn't be converted to use the new target mechanism. Review the rules(s) with 0 targets in the "
    "\"Rules\" view and assign them targets manually.",
    /* 205 */ "Tag <description> doesn't contain <name> or <name> is empty",
    /* 206 */
    "The rules module has been updated to version {0}, resulting in the update or addition of some rules and "
    "exclusions, as follows:\nRules: {1}\nExclusions: {2}",
    /* 207 */ "<action> tag specifies the name twice (via the attribute \"name\" and inner text)",
    /* 208 */ "<action> tag can't have other tags inside",
    /* 209 */ "Action tag is using both old (innerText - obsolete) and new (name=\"...\") formats at the same time",
    /* 210 */ "<action> tag doesn't specify the name (either by the attribute \"name\" or inner text)",
    /* 211 */ "<actions> tag doesn't contain any <action> tag",
    /* 212 */ "Error while parsing {0} body for ID {1}. <{0}> not found",
    /* 213 */ "Rule builder error: <{0}> may only contain <{1}> or <{2}> nodes",
    /* 214 */ "Rule builder error: the file should contain the <{0}>, <{1}> or <{2}> element",
    /* 215 */ "Rule can contain only action: \"{}\"",
    /* 216 */ "\"{0}\" doesn't have the property \"{1}\"",
    /* 217 */ "Condition with the component \"{0}\" has to be inside <operation>",
    /* 218 */ "Condition \"{0}\" can't use the attribute \"value\"",
    /* 219 */ "\"{0}\" condition is not supported for the {1} properties",
    /* 220 */ "Tag <definition> is empty",
    /* 221 */ "Error: <{0}> element not found",
    /* 222 */ "An empty definition is not allowed. Please define the process or operations",
    /* 223 */ "Tag {0} can't be empty",
    /* 224 */ "  {0}. {1}.\t\n",
    /* 225 */ "Found error: {0}.",
    /* 226 */ "Found {0} errors.\n",
    /* 227 */ "There was a problem while loading the rule from the XML. A GUID can't be null.",
    /* 228 */ "Invalid argument: {0}",
    /* 229 */ "Invalid duration parameter value: {0}",
    /* 230 */ "\"{0}\" is not a valid logical operator",
    /* 231 */ "Invalid markup: <{0}> in <{1}>",
    /* 232 */ "The maximum length of \"message\" is {0} characters",
    /* 233 */ "Tag <operation> has to be inside the tag <operations>",
    /* 234 */ "\"{0}\" is not a valid operation type for a condition with the component \"{1}\" (valid are: \"{2}\")",
    /* 235 */ "Invalid duration parameter value - the highest supported resolution is 1s: {0}",
    /* 236 */
    "{0} is not the correct severity. Use either a number (1-100) or one of the following categories: Information, "
    "Warning, Threat. Using default severity (Warning)",
    /* 237 */ "Invalid SignatureType value \"{0}\"",
    /* 238 */ "Rule has invalid syntax: {0}",
    /* 239 */ "Invalid tag: <{0}>",
    /* 240 */
    "Invalid {0} syntax. Correct format: xxxXxxxX-xxxX-xxxX-xxxXxxxXxxxX. Case-insensitive. White spaces are ignored. "
    "Hyphens are required",
    /* 241 */ "The maximum allowed length for the {0} tag is {1} characters",
    /* 242 */ "\"{0}\" is not a valid value for the property {1}",
    /* 243 */ "{0} (line {1}).",
    /* 244 */ "Multiple occurrences of the <{0}> node within the description node",
    /* 245 */ "Missing arguments. A logical operator can't be empty",
    /* 246 */ "Missing rule definition",
    /* 247 */ "An empty definition is not allowed. Please define a rule {0}",
    /* 248 */ "Missing expression",
    /* 249 */ "\"{0}\" - a required attribute is missing",
    /* 250 */ "Missing tag: {0}",
    /* 251 */ "Multiple conditions in the \"{0}\" operator",
    /* 252 */ "Rule name",
    /* 253 */ "A rule with that name already exists.",
    /* 254 */
    "The old rule syntax is not allowed for new rules. The new name for the \"body\" tag is \"definition\". The "
    "correct parent for the tags \"name\" and \"severity\" is now \"description\"",
    /* 255 */ "All <operation> tags have to be enclosed within <operations>",
    /* 256 */ "Error while parsing {0} body for ID {1}",
    /* 257 */ "The property \"{0}\" and the action \"{1}\" can't be defined in the same rule",
    /* 258 */ "No rule refs are provided for exclusion",
    /* 259 */ "The rule size exceeds the DB constraint.",
    /* 260 */ "Tags {0} and {1} are not available together",
    /* 261 */ "Tag <{0}> can't contain an attribute",
    /* 262 */ "Tag <{0}> can't contain text",
    /* 263 */ "The \"{0}\" tag doesn't have a condition",
    /* 264 */ "Tag <{0}> contains multiple subexpression tags not grouped by <operator>",
    /* 265 */ "Tag <{0}> contains an unknown tag <{1}>",
    /* 266 */ "Tag <{0}> can't contain inner text",
    /* 267 */ "Tag <{0}> can't contain inner text and/or other tags inside",
    /* 268 */ "Tag <{0}> can't contain the attribute \"{1}\"",
    /* 269 */ "Too many conditions. Please use a logical operator or a single condition",
    /* 270 */ "Too many operations",
    /* 271 */ "{0} - unknown action name",
    /* 272 */ "Unknown malicious target: {0}",
    /* 273 */ "\"{0}\" - an unknown operation type",
    /* 274 */ "Unknown tag inside <{0}>, expected <{1}> or <{2}>",
    /* 275 */ "Unknown target OS: {0}",
    /* 276 */ "\"{0}\" is not recognized. It can't be used as part of the expression",
    /* 277 */ "\"{0}\" is not a recognized component",
    /* 278 */ "A rule with the given GUID is no longer stored in the database.",
    /* 279 */ "An error occurred while saving certificates.",
    /* 280 */ "An error occurred while saving certificate authorities.",
    /* 281 */ "Unable to save the certificate authority file \"{0}\".",
    /* 282 */ "3. Save the my.ini file.",
    /* 283 */ "An error occurred while saving settings.",
    /* 284 */ "Scripts",
    /* 285 */ "with {0} \"{1}\"",
    /* 286 */ "with {0} with {1} \"{2}\"",
    /* 287 */
    "Received details of the server's connection certificate:\n\nSubject: {0}\nIssuer: {1}\nFingerprint: {2}\n\nAccept "
    "certificate authority files from this server?",
    /* 288 */ "Couldn't set an audit policy for the Korvan Sentivar Connector.",
    /* 289 */ "An error occurred while setting default parameters for the client.",
    /* 290 */ "SHA1",
    /* 291 */ "SHA256",
    /* 292 */ "An error occurred while showing a file browser.",
    /* 293 */ "Signer",
    /* 294 */ "SQL Server Express is not supported. Please use a different edition.",
    /* 295 */ "Stopping the service. It may take a while if the application is currently busy.",
    /* 296 */ "Unable to stop the service. Trying to undo the actions and return to the previous state.",
    /* 297 */ "An error occurred while storing an MSI file copy.",
    /* 298 */ "{0}",
    /* 299 */
    "There's not enough disk space on drive {0} to store the expected amount of data from endpoints. \n\nEnsure at "
    "least {1} of available disk space on drive {0}.",
    /* 300 */
    "The specified user has Two-Factor Authentication enabled in Korvan Orvel. Since this installer doesn't support "
    "Two-Factor Authentication, please ensure that the user disables it before continuing.",
    /* 301 */ "Uninstalling the service.",
    /* 302 */ "Unknown",
    /* 303 */ "Can't unpack the installer's file \"{0}\". {1}",
    /* 304 */ "An error occurred while unregistering VQConnectorProxy.",
    /* 305 */ "The given type of user advancement is unspecified: {0}.",
    /* 306 */ "The internal rule can't be updated.",
    /* 307 */ "Updating database: {0}%",
    /* 308 */ "A problem occurred while updating the exclusion {0}.",
    /* 309 */ "A problem occurred while updating the rule.",
    /* 310 */ "The user {0} doesn't have the following permissions:",
    /* 311 */ "Can't validate the file. Please make sure that the chosen file is the correct certificate file. {0}",
    /* 312 */ "\"Valid from\" can't be greater than \"valid to\".",
    /* 313 */ "An error occurred while verifying the certificate for the agent.",
    /* 314 */ "An error occurred while verifying the certificate for the web.",
    /* 315 */ "An error occurred while verifying dependencies.",
    /* 316 */ "An error occurred while checking if the database can be removed.",
    /* 317 */ "An error occurred while verifying the installation.",
    /* 318 */ "An error occurred while verifying the Windows version.",
    /* 319 */ "Version info",
    /* 320 */
    "The server has used a certificate signed with the weak SHA-1 algorithm. While this is permitted under the current "
    "configuration, it is strongly advised to replace these certificates with those signed using more secure "
    "algorithms.",
    /* 321 */
    "The server is currently configured to use OpenSSL with a security level of zero. It is highly recommended to "
    "update the configuration to utilize a security level of 1 or higher.",
    /* 322 */
    "The host value has to be set to a valid IP address or DNS name. The default value (asterisk) is not supported by "
    "{0}.",
    /* 323 */ "Couldn't write an AIO policy. The file doesn't exist or is empty.",
    /* 324 */ "Can't write the credentials for \"{0}\".",
    /* 325 */ "Parse error: \"{0}\", position: {1}",
    /* 326 */ "An XML should start with the <{0}>, <{1}> or <{2}> tag",
    /* 327 */ "Unable to append nodes: the root is not an element or document",
    /* 328 */ "Error parsing element attribute",
    /* 329 */ "Error parsing CDATA section",
    /* 330 */ "Error parsing comment",
    /* 331 */ "Error parsing document type declaration",
    /* 332 */ "Error parsing end element tag",
    /* 333 */ "Error parsing PCDATA section",
    /* 334 */ "Error parsing document declaration/processing instruction",
    /* 335 */ "Error parsing start element tag",
    /* 336 */ "Start-end tags mismatch",
    /* 337 */ "File was not found",
    /* 338 */ "Internal error occurred",
    /* 339 */ "Error reading from the file or stream",
    /* 340 */ "No document element found",
    /* 341 */ "No error",
    /* 342 */ "Couldn't allocate memory",
    /* 343 */ "Couldn't determine the tag type",
    /* 344 */ "Unknown error",
};

}  // namespace utils
