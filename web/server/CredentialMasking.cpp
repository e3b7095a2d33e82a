#include "web/server/CredentialMasking.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/json/JsonParserError.h"
#include "common/utils/TextEscaping.h"

namespace web
{

namespace
{

// Masking runs over this much of a body at most: far more than an excerpt can show even when long
// values shrink to their mask, and a value cut at the end is masked all the same.
constexpr std::size_t kMaskedBodyPrefix = 64 * 1024;

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

bool isCredentialParameter(std::string_view name)
{
    const std::string lower = lowerAscii(name);
    for (const std::string_view part :
         {"password", "passwd", "secret", "token", "auth", "session", "apikey", "api_key"})
        if (lower.find(part) != std::string::npos)
            return true;
    for (const std::string_view whole : {"ott", "otp", "key", "code", "sig", "signature"})
        if (lower == whole)
            return true;
    return false;
}

bool isCredentialMember(std::string_view name)
{
    const std::string lower = lowerAscii(name);
    for (const std::string_view part : {"password", "passwd", "secret", "token", "cookie", "authorization"})
        if (lower.find(part) != std::string::npos)
            return true;
    return lower == "ott" || lower == "otp" || lower == "bearer";
}

// The members a login or token request carries its secrets in.
bool isLoginCredentialMember(std::string_view name)
{
    for (const std::string_view secret :
         {"password", "ott", "otp", "client_secret", "refresh_token", "access_token", "id_token", "bearer"})
        if (name == secret)
            return true;
    return false;
}

bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

// "Bearer <token>" anywhere in the text (a header copied into a body, say): the token becomes asterisks.
std::string maskBearerTokens(std::string_view text)
{
    constexpr std::string_view scheme = "bearer";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const bool atScheme = i + scheme.size() < text.size() && lowerAscii(text.substr(i, scheme.size())) == scheme &&
                              (text[i + scheme.size()] == ' ' || text[i + scheme.size()] == '\t');
        if (!atScheme)
        {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t token = i + scheme.size();
        while (token < text.size() && (text[token] == ' ' || text[token] == '\t'))
            ++token;
        std::size_t end = token;
        while (end < text.size() && isTokenCharacter(text[end]))
            ++end;
        out.append(text.substr(i, token - i));
        if (end > token)
            out += "********";
        i = end > token ? end : token;
    }
    return out;
}

// A JSON string that starts with the quote at start: end is just past its closing quote or, in a cut
// text, the end of the text.
struct StringToken
{
    std::size_t end;
    bool closed;
};

StringToken readString(std::string_view text, std::size_t start)
{
    for (std::size_t i = start + 1; i < text.size(); ++i)
    {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return {i + 1, true};
    }
    return {text.size(), false};
}

// One pass over the strings of a text that need not be valid JSON: a string followed by a colon is a
// member name, and the string value of a credential member becomes eight asterisks, cut or not. Linear
// in the text, whatever it holds.
std::string maskCredentialValues(std::string_view text, bool (*isSecret)(std::string_view))
{
    const auto skipBlanks = [text](std::size_t i) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        return i;
    };
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != '"')
        {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t start = i;
        const StringToken name = readString(text, start);
        out.append(text.substr(start, name.end - start));
        i = name.end;
        if (!name.closed)
            continue;
        const std::size_t colon = skipBlanks(name.end);
        if (colon >= text.size() || text[colon] != ':')
            continue;
        const std::size_t value = skipBlanks(colon + 1);
        if (value >= text.size() || text[value] != '"' || !isSecret(text.substr(start + 1, name.end - start - 2)))
            continue;
        const StringToken secret = readString(text, value);
        out.append(text.substr(name.end, value - name.end));
        out += secret.closed ? "\"********\"" : "\"********";
        i = secret.end;
    }
    return out;
}

}  // namespace

std::string maskCredentialMembers(std::string_view body)
{
    // Read as JSON strings, so that an escaped quote inside a password does not end its value early.
    return maskBearerTokens(maskCredentialValues(body, &isLoginCredentialMember));
}

std::string requestBodyForLog(std::string_view body, std::size_t maxBytes)
{
    const std::string_view prefix = body.substr(0, kMaskedBodyPrefix);
    const std::string masked = maskBearerTokens(maskCredentialValues(prefix, &isCredentialMember));
    std::string out;
    const std::size_t written = utils::appendEscapedForLog(out, masked, maxBytes);
    if (written < masked.size() || prefix.size() < body.size())
        out += "...(body of " + std::to_string(body.size()) + " bytes)";
    return out;
}

std::string requestTargetForLog(std::string_view target, std::size_t maxBytes)
{
    const std::size_t query = target.find('?');
    if (query == std::string_view::npos)
        return utils::escapeForLog(target, maxBytes);
    std::string masked(target.substr(0, query + 1));
    std::string_view rest = target.substr(query + 1);
    for (;;)
    {
        const std::size_t end = rest.find('&');
        const std::string_view parameter = rest.substr(0, end);
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos && isCredentialParameter(parameter.substr(0, equals)))
        {
            masked.append(parameter.substr(0, equals + 1));
            masked += "********";
        }
        else
        {
            masked.append(parameter);
        }
        if (end == std::string_view::npos)
            break;
        masked += '&';
        rest = rest.substr(end + 1);
    }
    return utils::escapeForLog(masked, maxBytes);
}

std::string describeRequestJsonError(const utils::JsonParserError& error, std::string_view source,
                                     std::string_view body)
{
    return fmt::format("{}: an invalid JSON at ({},{}). {}. JSON:\"{}\"",
                       utils::escapeForLog(source, kRequestLogExcerptBytes), error.line(), error.column(),
                       utils::escapeForLog(error.what(), kRequestLogExcerptBytes), requestBodyForLog(body));
}

}  // namespace web
