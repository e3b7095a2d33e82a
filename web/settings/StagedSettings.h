#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/config/CredentialsStore.h"

namespace utils
{
class ConfigurationUnit;
}

namespace web
{

// The changes of one settings save, collected while every section is checked and written only once all of
// them have passed. commit() writes them in order and, when one cannot be written, puts back what the
// earlier ones replaced, so a save is published whole or not at all; rollback() undoes a commit when a
// later step of the save fails.
class StagedSettings
{
public:
    // unit: the configuration's override unit (may be null: then nothing can be stored); credentials may be
    // null likewise.
    StagedSettings(utils::ConfigurationUnit* unit, utils::CredentialsStore* credentials);

    void set(std::string path, bool value);
    void set(std::string path, std::int64_t value);
    void set(std::string path, std::uint32_t value);
    void set(std::string path, std::string value);
    // Removes a "Section.Key" of the override unit; the commit fails when the key is not there.
    void remove(std::string path);
    void setCredentials(utils::CredentialKind kind, std::string user, std::string secret);

    bool empty() const noexcept { return m_changes.empty(); }
    bool commit();
    void rollback();

private:
    enum class Kind
    {
        Bool,
        UInt,
        Text,
        Remove,
        Credentials,
    };
    struct Change
    {
        Kind kind = Kind::Text;
        std::string path;
        bool flag = false;
        std::uint32_t number = 0;
        std::string text;
        utils::CredentialKind credential = utils::CredentialKind::Proxy;
        std::string user;
    };
    struct Undo
    {
        const Change* change;
        std::optional<std::string> previous;
        std::optional<std::pair<std::string, std::string>> previousCredentials;
    };

    Change& add(Kind kind, std::string path);
    bool apply(const Change& change);
    void restore(const Undo& undo);

    utils::ConfigurationUnit* m_unit;
    utils::CredentialsStore* m_credentials;
    std::vector<Change> m_changes;
    std::vector<Undo> m_applied;
};

}  // namespace web
