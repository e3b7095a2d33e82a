/*
 * Queues configuration and credential changes in memory, then writes them in the order they were
 * added. Each change that is stored leaves an undo record holding what it replaced, and when one
 * cannot be stored the records are replayed backwards. The records point into the list of changes,
 * so nothing may be added between a commit() and the rollback() that undoes it.
 */
#include "web/settings/StagedSettings.h"

#include <string_view>
#include <utility>

#include "common/config/ConfigurationUnit.h"
#include "common/errors/Bug.h"

namespace web
{

namespace
{

// Cuts at the last dot: "A.B.C" gives section "A.B" and key "C", and a path without a dot gives an
// empty section. Both views point into the argument, which must outlive them.
std::pair<std::string_view, std::string_view> splitPath(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {std::string_view{}, path};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

}  // namespace

StagedSettings::StagedSettings(utils::ConfigurationUnit* unit, utils::CredentialsStore* credentials)
    : m_unit(unit), m_credentials(credentials)
{
}

void StagedSettings::set(std::string path, bool value)
{
    Change& change = add(Kind::Bool, std::move(path));
    change.flag = value;
}

void StagedSettings::set(std::string path, std::int64_t value)
{
    // Kept as text, so -5 is stored as "-5"; the UInt kind has room for neither a sign nor 64
    // bits.
    add(Kind::Text, std::move(path)).text = std::to_string(value);
}

void StagedSettings::set(std::string path, std::uint32_t value)
{
    add(Kind::UInt, std::move(path)).number = value;
}

void StagedSettings::set(std::string path, std::string value)
{
    add(Kind::Text, std::move(path)).text = std::move(value);
}

void StagedSettings::remove(std::string path)
{
    add(Kind::Remove, std::move(path));
}

void StagedSettings::setCredentials(utils::CredentialKind kind, std::string user, std::string secret)
{
    // The path stays empty because the entry is found by its credential kind; text carries the
    // secret.
    Change& change = add(Kind::Credentials, {});
    change.credential = kind;
    change.user = std::move(user);
    change.text = std::move(secret);
}

// The reference holds only until the next add(), which may move the elements, so callers fill it
// at once.
StagedSettings::Change& StagedSettings::add(Kind kind, std::string path)
{
    Change& change = m_changes.emplace_back();
    change.kind = kind;
    change.path = std::move(path);
    return change;
}

// An undo record is added only after the write succeeded, so rollback() leaves alone a change that
// was not stored.
bool StagedSettings::apply(const Change& change)
{
    if (change.kind == Kind::Credentials)
    {
        if (!m_credentials)
            return false;
        // The old pair must be read before the write replaces it. When read() returns false the
        // pair stays empty, and restore() then removes the entry.
        Undo undo{&change, std::nullopt, std::nullopt};
        std::string user;
        std::string secret;
        if (m_credentials->read(change.credential, user, secret, utils::CredentialsStore::Role::Server))
            undo.previousCredentials.emplace(std::move(user), std::move(secret));
        if (!m_credentials->write(change.credential, change.user, change.text, utils::CredentialsStore::Role::Server))
            return false;
        m_applied.push_back(std::move(undo));
        return true;
    }
    if (!m_unit)
        return false;
    Undo undo{&change, m_unit->findValue(change.path), std::nullopt};
    bool stored = false;
    switch (change.kind)
    {
    case Kind::Bool:
        stored = m_unit->setValue(change.path, change.flag);
        break;
    case Kind::UInt:
        stored = m_unit->setValue(change.path, change.number);
        break;
    case Kind::Text:
        stored = m_unit->setValue(change.path, std::string_view(change.text));
        break;
    case Kind::Remove: {
        const auto [section, key] = splitPath(change.path);
        // A missing key fails here without calling removeValue().
        stored = undo.previous && m_unit->removeValue(section, key);
        break;
    }
    case Kind::Credentials:
        // Applied above, through the credentials store.
        VQ_BUG_IF(true, "a credentials change applied as a configuration value");
        break;
    }
    if (!stored)
        return false;
    m_applied.push_back(std::move(undo));
    return true;
}

void StagedSettings::restore(const Undo& undo)
{
    const Change& change = *undo.change;
    if (change.kind == Kind::Credentials)
    {
        if (undo.previousCredentials)
            m_credentials->write(change.credential, undo.previousCredentials->first, undo.previousCredentials->second,
                                 utils::CredentialsStore::Role::Server);
        else
            m_credentials->remove(change.credential, utils::CredentialsStore::Role::Server);
        return;
    }
    if (undo.previous)
    {
        // The earlier value was read as text, so it goes back as text whatever the kind of the
        // change.
        m_unit->setValue(change.path, std::string_view(*undo.previous));
        return;
    }
    const auto [section, key] = splitPath(change.path);
    m_unit->removeValue(section, key);
}

bool StagedSettings::commit()
{
    // Forgets the records of an earlier commit, so rollback() undoes the latest one only.
    m_applied.clear();
    for (const Change& change : m_changes)
        if (!apply(change))
        {
            rollback();
            return false;
        }
    return true;
}

void StagedSettings::rollback()
{
    // Newest first: a path holding A that is set to B and then to C has the records A and B, and
    // only the backward walk ends at A.
    for (auto undo = m_applied.rbegin(); undo != m_applied.rend(); ++undo)
        restore(*undo);
    m_applied.clear();
}

}  // namespace web
