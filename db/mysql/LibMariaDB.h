/*
 * Offers the functions of a client library loaded at run time as members of one object, so a
 * caller writes lib.mysql_errno(handle) much as it would call a linked function. One macro list
 * drives both halves: here it declares a typed pointer for each name, and in the constructor it
 * looks up the symbol for that pointer. Construction either fills the whole table or throws, so
 * users of a finished object need no null checks before a call. The header mysql.h supplies only
 * types and signatures; the code behind them comes from the loaded library.
 */
#pragma once

#include <memory>
#include <string>

#include <mysql.h>

namespace dbc::my_sql
{

// Every client-library entry point the back end calls, in binding order. The library is never linked:
// it is loaded at run time and each function is resolved by name.
#define VQ_MARIADB_ENTRY_POINTS(X)                                                                                     \
    X(mysql_server_init)                                                                                               \
    X(mysql_server_end)                                                                                                \
    X(mysql_thread_init)                                                                                               \
    X(mysql_thread_end)                                                                                                \
    X(mysql_init)                                                                                                      \
    X(mysql_real_connect)                                                                                              \
    X(mysql_close)                                                                                                     \
    X(mysql_options)                                                                                                   \
    X(mysql_errno)                                                                                                     \
    X(mysql_error)                                                                                                     \
    X(mysql_sqlstate)                                                                                                  \
    X(mysql_autocommit)                                                                                                \
    X(mysql_real_query)                                                                                                \
    X(mysql_field_count)                                                                                               \
    X(mysql_affected_rows)                                                                                             \
    X(mysql_store_result)                                                                                              \
    X(mysql_next_result)                                                                                               \
    X(mysql_num_rows)                                                                                                  \
    X(mysql_num_fields)                                                                                                \
    X(mysql_free_result)                                                                                               \
    X(mysql_fetch_row)                                                                                                 \
    X(mysql_fetch_lengths)                                                                                             \
    X(mysql_fetch_field_direct)                                                                                        \
    X(mysql_stmt_init)                                                                                                 \
    X(mysql_stmt_prepare)                                                                                              \
    X(mysql_stmt_close)                                                                                                \
    X(mysql_stmt_errno)                                                                                                \
    X(mysql_stmt_error)                                                                                                \
    X(mysql_stmt_sqlstate)                                                                                             \
    X(mysql_stmt_param_count)                                                                                          \
    X(mysql_stmt_bind_param)                                                                                           \
    X(mysql_stmt_execute)                                                                                              \
    X(mysql_stmt_affected_rows)                                                                                        \
    X(mysql_stmt_field_count)                                                                                          \
    X(mysql_stmt_num_rows)                                                                                             \
    X(mysql_stmt_result_metadata)                                                                                      \
    X(mysql_stmt_bind_result)                                                                                          \
    X(mysql_stmt_data_seek)                                                                                            \
    X(mysql_stmt_fetch)                                                                                                \
    X(mysql_stmt_attr_set)                                                                                             \
    X(mysql_stmt_store_result)                                                                                         \
    X(mysql_stmt_send_long_data)                                                                                       \
    X(mysql_insert_id)                                                                                                 \
    X(mysql_real_escape_string)                                                                                        \
    X(mysql_stmt_next_result)                                                                                          \
    X(mysql_thread_id)                                                                                                 \
    X(mysql_get_socket)                                                                                                \
    X(mysql_set_local_infile_handler)

// The loaded client library and its function table. Shared by the driver and by every connection,
// statement and result set made through it, so it stays loaded while any of them lives.
class LibMariaDB
{
public:
    // A bare name ("libmariadb.so.3") is found by the system loader; a relative path with a folder is
    // taken from the program's own directory unless searchSystemFolders is set.
    LibMariaDB(const std::string& libraryPath, bool searchSystemFolders);
    // Lowers the count of live instances, and the last one calls mysql_server_end through its own
    // table before the library handle is released. Connection handles must be closed by then,
    // because mysql_close is also reached through this table. ConnectionWrapper ensures that by
    // holding a LibMariaDBPtr of its own until its destructor has finished.
    ~LibMariaDB();
    // A copy would hold the same library handle without having been counted. With one constructed
    // instance, the two destructors would take the count from 1 to 0 and then to -1, and would
    // release the handle twice. Declaring this also suppresses the implicit move operations, so an
    // instance is shared through LibMariaDBPtr instead.
    LibMariaDB(const LibMariaDB&) = delete;
    LibMariaDB& operator=(const LibMariaDB&) = delete;

// For mysql_errno this yields a member of that name whose type is a pointer to the function
// declared in mysql.h. The leading :: picks the global function, not the member being declared.
// Because decltype does not evaluate its operand, naming the function creates no link-time
// reference to it. The compiler checks arguments against the header's signature, but dlsym checks
// only the name, so the loaded library must be compatible with the header used for building. Each
// pointer is null until the constructor binds it.
#define VQ_MARIADB_DECLARE(name) decltype(&::name) name = nullptr;
    // A name added to the list gets both its member here and its lookup in the constructor. It
    // also becomes mandatory: a library that lacks the symbol makes construction fail, even if the
    // function would seldom be called.
    VQ_MARIADB_ENTRY_POINTS(VQ_MARIADB_DECLARE)
#undef VQ_MARIADB_DECLARE

    // The entry points resolved so far are given to this check before binding; tests use it to
    // remove one and see the creation fail.
    static void setMissingEntryPointForTest(const char* name);

private:
    // The dlopen handle that all symbol lookups go through; RTLD_LOCAL keeps the library's symbols
    // out of the global scope. It is non-null in every fully constructed object, since a failed
    // load or lookup throws.
    void* m_handle = nullptr;
};

using LibMariaDBPtr = std::shared_ptr<LibMariaDB>;

// Has no folder part, so the constructor passes it unchanged to the system loader, which applies
// its usual search. DriverImpl spells out the same name in its default argument, so changing it
// here does not change what the driver loads.
inline constexpr const char* kMariaDbLibraryName = "libmariadb.so.3";

}  // namespace dbc::my_sql
