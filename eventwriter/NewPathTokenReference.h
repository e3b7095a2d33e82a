#pragma once

#include <string>
#include <string_view>

#include "eventwriter/PathTokenReference.h"

namespace eventwriter
{

// A file-name or directory token that is inserted by the save step that first needs its id.
class NewPathTokenReference : public PathTokenReference
{
public:
    // SqlWriterError "Exceeded db column length for {file|directory} token: '{text}'" when the text is
    // longer than its column (260 UTF-16 units for a file name, 330 for a directory).
    NewPathTokenReference(std::u16string_view text, bool isFile);

    std::int32_t getId() const override { return m_id; }
    // Inserts the token while its id is unknown; when the insert affects no row (the name exists,
    // perhaps inserted meanwhile by another writer) the existing row's id is selected.
    void save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements) override;
    void forgetId() override { m_id = -1; }

    const std::u16string& text() const noexcept { return m_text; }
    bool isFile() const noexcept { return m_isFile; }

private:
    std::int32_t m_id = -1;
    std::u16string m_text;
    bool m_isFile;
};

}  // namespace eventwriter
