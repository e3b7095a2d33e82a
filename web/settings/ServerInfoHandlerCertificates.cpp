// The certificate sections of the settings page and the clearing of the CA store.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/reporting/IReporting.h"
#include "common/tls/CertificateText.h"
#include "common/tls/OpenSslPointers.h"
#include "common/tls/Pkcs12.h"
#include "common/utils/Base64.h"
#include "common/utils/ConfiguredFile.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/TextConversion.h"
#include "web/api/ServerPaths.h"
#include "web/http/ErrorReplies.h"
#include "web/settings/CertificateFileName.h"
#include "web/settings/ServerInfoHandler.h"
#include "web/settings/ServerInfoHandlerSaveState.h"
#include "web/settings/SettingsReply.h"

namespace web
{

namespace
{

// Checks uploaded certificates in memory and stages them for a running save, and empties the CA
// store folder on request. The web and the agents' section share setListenerCertificate, which a
// small table of member names and settings steers; authority certificates go through a loop of
// their own. These writers only fill save.files and save.staged, which setServerSettings applies
// after the last section has passed. Clearing the store is no part of a save: it deletes at once,
// builds its own reply and writes its audit record under its own object number.
constexpr int kCaStoreClearObjectId = 8;

std::string uploadText(const utils::JsonValuePtr& object, const char* name)
{
    return utils::JsonObject::get(object, name)->asString();
}

// Throws on text that is not Base64, so a caller must turn the exception into its own refusal.
std::string decodeCertificateUpload(const std::string& text)
{
    std::optional<std::string> bytes = utils::decodeBase64(text);
    if (!bytes)
        throw std::runtime_error("The file is not valid Base64");
    // The explicit move matters: the string inside the optional is no local variable, so a plain
    // return would copy the whole file.
    return std::move(*bytes);
}

// The certificate of a PKCS#12 archive, opened with its password, checked for what the listeners need: a
// subject-alternative-name extension and a host that is not the wildcard.
bool isWildcardListenerCertificate(const std::string& bytes, const std::string& password)
{
    const cert::Pkcs12Contents contents = cert::parsePkcs12(bytes, password);
    if (!contents.certificate)
        throw std::runtime_error("The file holds no certificate");
    // The search starts from -1, before the first extension. The result is an index, so 0 is a hit
    // and only a negative value means the extension is missing.
    if (X509_get_ext_by_NID(contents.certificate.get(), NID_subject_alt_name, -1) < 0)
        throw std::runtime_error("The certificate has no subject alternative name");
    return cert::hasWildcardName(contents.certificate.get());
}

// Whether the bytes are one certificate in DER or PEM form, or a PKCS#12 archive (whose content needs a
// password that the store does not have).
bool isAuthorityCertificateFile(const std::string& bytes)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* next = begin;
    // d2i_X509 moves next past what it has read. Comparing it with the end refuses trailing bytes:
    // an 850-byte certificate in a 900-byte file stops at 850, so the file does not count as DER.
    if (cert::X509Ptr der{d2i_X509(nullptr, &next, static_cast<long>(bytes.size()))};
        der && next == begin + bytes.size())
        return true;
    // A failed attempt leaves entries in OpenSSL's error queue, which belongs to the thread;
    // without clearing, a later OpenSSL call on it could report them as its own.
    ERR_clear_error();
    cert::BioPtr pem(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (pem && cert::X509Ptr(PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr)))
        return true;
    ERR_clear_error();
    // The DER attempt may have succeeded with bytes left over and moved next, so the archive
    // attempt has to start from the front again.
    next = begin;
    PKCS12* archive = d2i_PKCS12(nullptr, &next, static_cast<long>(bytes.size()));
    // Decoding the outer archive structure needs no password. As with DER, the archive must fill
    // the file to its last byte.
    const bool isArchive = archive != nullptr && next == begin + bytes.size();
    PKCS12_free(archive);
    ERR_clear_error();
    return isArchive;
}

}  // namespace

// What differs between the two listener certificates: where the upload sits in the body, which
// setting and credential it replaces, and how a failure is worded. The pointers own nothing, so
// they must refer to text that outlives the object, as the string literals below do.
struct ServerInfoHandler::ListenerCertificate
{
    const char* section;
    const char* dataMember;
    const char* nameMember;
    const char* passwordMember;
    const char* setting;
    utils::CredentialKind kind;
    // "web" or "server", as the messages name the certificate.
    const char* label;
    // A web certificate that has nowhere to go is refused input; an agents' one a server error.
    bool unwritableIsRefusal;
};

// Checks name, content and password, then stages the new file, the setting that names it and its
// password together, so that the three change as one. An empty result means no new certificate was
// sent; a failure leaves by exception, never as false.
std::optional<bool> ServerInfoHandler::setListenerCertificate(Save& save, const ListenerCertificate& listener)
{
    const utils::JsonValuePtr section = getChangedSection(save.body, listener.section);
    if (!section)
        return std::nullopt;
    // The section can arrive without file data, for instance with authority certificates only.
    // That is no error: the current certificate and its password stay as they are.
    const utils::JsonValuePtr data = section->asObject().find(listener.dataMember);
    if (!data || !data->isString())
        return std::nullopt;
    const std::string name = uploadText(section, listener.nameMember);
    const std::string sentPassword = uploadText(section, listener.passwordMember);

    // Everything is checked in memory: no file exists under the uploaded name until the save is stored.
    std::string bytes;
    std::string password;
    try
    {
        // The name is later joined to the certificate folder, so it has to pass as a plain file
        // name before any path is built from it.
        if (!isValidCertificateFileName(name))
            throw ServerSettingError(fmt::format("Invalid {} certificate name! Only .pfx and .der extensions are "
                                                 "accepted and following special characters: _ = - . ,",
                                                 listener.label));
        bytes = decodeCertificateUpload(data->text());
        // The page sends the mask when the user left the password alone. It must become the stored
        // password before the archive is opened, since the asterisks would not open it.
        password = restoreMaskedPassword(sentPassword, listener.kind);
        if (isWildcardListenerCertificate(bytes, password))
            throw ServerSettingError(fmt::format("The host value of {} certificate has to be set to a valid IP "
                                                 "address or DNS name. The default value (asterisk) is not "
                                                 "supported by {}.",
                                                 listener.label, utils::productDisplayName()));
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_services.reporting, "Certificate not valid");
        throw ServerSettingError(listener.unwritableIsRefusal
                                     ? "Web certificate not saved! Please check the file format and the password!"
                                     : "Server certificate not saved! Please check the file format and the password!");
    }

    // The new file goes beside the current one; inline "base64:" data has no folder to write into.
    const std::string writeFailure = fmt::format("Failed writing {} certificate", listener.label);
    // Both branches throw. The declared return type only lets the callers below write "return
    // unwritable()".
    const auto unwritable = [&]() -> std::optional<bool> {
        if (listener.unwritableIsRefusal)
            throw ServerSettingError(writeFailure);
        throw std::runtime_error(writeFailure);
    };
    // The folder for the new file comes from the current setting, so a certificate can be replaced
    // here but not set up for the first time.
    const std::optional<std::string> current = m_services.configuration.findValue(listener.setting);
    if (!current || current->empty() || current->rfind("base64:", 0) == 0)
        return unwritable();
    const std::filesystem::path currentFile(m_services.configuration.resolveConfiguredFile(*current).path());
    const std::filesystem::path newFile = currentFile.parent_path() / name;
    if (!save.files.stage(newFile, bytes, currentFile))
        return unwritable();
    // The file goes to the resolved folder, while the setting keeps the folder as it was written:
    // "certs/old.pfx" and an upload "new.pfx" give "certs/new.pfx", even where "certs" resolves to
    // a longer path.
    save.staged.set(listener.setting, (std::filesystem::path(*current).parent_path() / name).string());
    save.staged.setCredentials(listener.kind, std::string(), password);
    return true;
}

std::optional<bool> ServerInfoHandler::setWebCertificatesSection(Save& save)
{
    static const ListenerCertificate web{"webCertificates",
                                         "certFileDataForWeb",
                                         "certFilenameForWeb",
                                         "certPasswordForWeb",
                                         "Server.CertificateFileForWeb",
                                         utils::CredentialKind::WebCertificate,
                                         "web",
                                         true};
    return setListenerCertificate(save, web);
}

std::optional<bool> ServerInfoHandler::setServerCertificatesSection(Save& save)
{
    static const ListenerCertificate agents{"serverCertificates",
                                            "certFileDataForAgents",
                                            "certFilenameForAgents",
                                            "certPasswordForAgents",
                                            "Server.CertificateFileForAgents",
                                            utils::CredentialKind::AgentsCertificate,
                                            "server",
                                            false};
    return setListenerCertificate(save, agents);
}

// Reads the same "serverCertificates" section as the agents' certificate but reports under its own
// number. One bad element throws and so refuses the whole save, including the elements staged
// before it.
std::optional<bool> ServerInfoHandler::setCertificateAuthoritiesSection(Save& save)
{
    const utils::JsonValuePtr section = getChangedSection(save.body, "serverCertificates");
    if (!section)
        return std::nullopt;
    const std::optional<std::filesystem::path> store =
        api_helper::ServerPaths::getCertsCaStorePath(m_services.configuration);
    if (!store)
        throw std::runtime_error("Invalid path of CA store! Failed writing authority certificates!");
    const utils::JsonValuePtr list = utils::JsonObject::get(section, "authoritiesCerts");
    const auto& elements = list->asArray().elements();
    for (const utils::JsonValuePtr& element : elements)
    {
        const std::string name = uploadText(element, "name");
        const std::string text = uploadText(element, "data");
        if (!isValidCertificateFileName(name))
            throw ServerSettingError("Invalid authority certificate name! Only .pfx and .der extensions are accepted "
                                     "and following special characters: _ = - . ,");
        // Whoever reads the store trusts what is in it: only certificates go in.
        const std::optional<std::string> bytes = utils::decodeBase64(text);
        if (!bytes || !isAuthorityCertificateFile(*bytes))
            throw ServerSettingError(fmt::format("Invalid authority certificate {}! Only certificates in DER, PEM "
                                                 "or PKCS#12 form are accepted.",
                                                 name));
        // No replaced file is passed here, unlike for a listener certificate: an authority
        // certificate is added to the store and takes no other one's place.
        if (!save.files.stage(*store / name, *bytes))
            throw std::runtime_error("Failed writing authority certificates!");
    }
    // With an empty list nothing was staged, so the section must not count as present; otherwise
    // it would ask for a restart and leave an audit record.
    if (elements.empty())
        return std::nullopt;
    return true;
}

// The outcome comes back through the flag because the audit record needs it apart from the reply.
// The flag starts as false, so each early return of clearCaStoreFolder is recorded as a failure.
HttpReply ServerInfoHandler::clearCaStore(const HttpRequest&, HttpRequestBodyView, const jwt::Token&,
                                          AuditHandler::AuditHelper& audit)
{
    bool cleared = false;
    HttpReply reply = clearCaStoreFolder(cleared);
    audit.auditObject(kCaStoreClearObjectId,
                      cleared ? ah::ActionHistoryStatus::Success : ah::ActionHistoryStatus::Failure);
    return reply;
}

HttpReply ServerInfoHandler::clearCaStoreFolder(bool& cleared)
{
    const std::optional<std::filesystem::path> store =
        api_helper::ServerPaths::getCertsCaStorePath(m_services.configuration);
    if (!store)
    {
        m_services.reporting.error("Invalid path of CA store!");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(*store, error);
    // Nothing has been removed yet, so this reply asks for no restart, unlike the one for a partly
    // cleared store.
    if (error)
        return buildSettingsReply(SettingsReplyStatus::ServerError, false,
                                  "Couldn't access certificates directory! Please check if it exists and its "
                                  "permissions are valid.");
    bool left = false;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error))
    {
        const std::filesystem::path entry = entries->path();
        std::error_code ignored;
        // One entry that cannot be removed does not stop the loop. Its error is dropped, and the
        // check that follows decides by what is still there.
        std::filesystem::remove_all(entry, ignored);
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // left behind.
        if (std::filesystem::exists(std::filesystem::symlink_status(entry, ignored)))
            left = true;
    }
    // A failed increment turns the iterator into the end iterator and ends the loop early; entries
    // may then remain that were never visited.
    if (error)
        left = true;
    if (left)
        return buildSettingsReply(SettingsReplyStatus::ServerError, true,
                                  "Some of certificates couldn't be removed! Please check if files are not opened "
                                  "and their permissions are valid.");
    cleared = true;
    return buildSettingsReply(SettingsReplyStatus::Success, true, "");
}

}  // namespace web
