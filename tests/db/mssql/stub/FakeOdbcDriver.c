/* A scripted ODBC driver for the unixODBC driver manager, standing in for a SQL Server where the tests
   need server behaviour that MariaDB cannot show: identities, collations, several diagnostic records and
   lost prepared plans. It records what it is asked (connection string, SQL texts) in a log that the tests
   read through fakeOdbcLog. Only the ANSI entry points exist, so the driver manager converts wide calls. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* This state is shared by all handles in the process, so a test has to call fakeOdbcReset before
   it relies on the log or on scripted answers. */
static char g_log[16384];
static char g_identity[32];  /* "" gives NULL */
static char g_collation[64]; /* "" gives no row */
/* The one name that the collation lookup finds; any other gives no row. */
static char g_knownCollation[64];
/* Serves two scripts: the number of LOST PLAN executions still to fail and, when not zero, the
   switch that hides the total length in SELECT LONG VALUES. */
static int g_lostPlanFailures;

/* Holds up to three records; a state is five characters and a terminator. */
typedef struct
{
    int count;
    char state[3][6];
    SQLINTEGER native[3];
    char message[3][256];
} Diag;

/* The diagnostics must stay the first member here and in Stmt, because the diagnostic functions
   treat any handle as a pointer to Diag. */
typedef struct
{
    Diag diag;
} Handle;

/* Holds addresses that belong to the caller. They are used later, at execution or fetch, so the
   buffers must still exist then. */
typedef struct
{
    SQLSMALLINT cType;
    SQLPOINTER target;
    SQLLEN length;
    SQLLEN* indicator;
} Binding;

typedef struct
{
    Diag diag;
    char sql[2048];
    int columns; /* of the current result */
    SQLSMALLINT types[4];
    /* The texts are literals or static buffers, so they are not freed with the statement. */
    const char* values[4]; /* NULL for SQL NULL */
    SQLLEN octets[4];      /* 0 for the `max` types */
    int noTotal;           /* long values are delivered without their total length */
    int rows;
    int row; /* index of the current row, -1 before the first */
    /* Four columns and four parameters are the limit; the binding functions refuse higher numbers. */
    Binding cols[4];
    Binding params[4];
} Stmt;

static void record(const char* text)
{
    /* The text used so far is at most one less than the buffer, so the remaining size is never
       zero. When the log is full, further text is cut off. */
    size_t used = strlen(g_log);
    snprintf(g_log + used, sizeof(g_log) - used, "%s\n", text);
}

const char* fakeOdbcLog(void)
{
    /* The caller gets the live buffer, not a copy, so its content changes with later calls and
       with a reset. */
    return g_log;
}

void fakeOdbcReset(const char* identity, const char* collation, const char* known, int lostPlanFailures)
{
    /* Setting the first byte is enough, since the log is read and extended as a terminated string. */
    g_log[0] = '\0';
    snprintf(g_identity, sizeof(g_identity), "%s", identity);
    snprintf(g_collation, sizeof(g_collation), "%s", collation);
    snprintf(g_knownCollation, sizeof(g_knownCollation), "%s", known);
    g_lostPlanFailures = lostPlanFailures;
}

static void addDiag(Diag* d, const char* state, SQLINTEGER native, const char* message)
{
    /* Records beyond the third are dropped without an error. */
    if (d->count >= 3)
        return;
    snprintf(d->state[d->count], 6, "%s", state);
    d->native[d->count] = native;
    snprintf(d->message[d->count], 256, "%s", message);
    d->count++;
}

/* The zeroed memory matters: a new handle has no diagnostics, no bindings and no result, so a
   fetch before any execution finds no data. Statements need the larger structure, other handles
   hold just diagnostics. */
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output)
{
    (void)input;
    *output = calloc(1, type == SQL_HANDLE_STMT ? sizeof(Stmt) : sizeof(Handle));
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    (void)type;
    free(handle);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    (void)h;
    (void)a;
    (void)v;
    (void)l;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    char line[64];
    (void)h;
    (void)l;
    /* Only this attribute is logged. Its value is an integer passed in the pointer argument, hence
       the casts. */
    if (a == 1219)
    {
        snprintf(line, sizeof(line), "attr 1219=%ld", (long)(SQLLEN)v);
        record(line);
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    (void)h;
    (void)a;
    (void)v;
    (void)l;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC h, SQLHWND w, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                   SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion)
{
    char line[1200];
    (void)h;
    (void)w;
    (void)completion;
    /* The text is either terminated or counted; a counted one may lack a terminator, so the
       precision limits the read. */
    if (inLength == SQL_NTS)
        snprintf(line, sizeof(line), "connect %s", (const char*)in);
    else
        snprintf(line, sizeof(line), "connect %.*s", (int)inLength, (const char*)in);
    record(line);
    /* No completed connection string is returned, so the caller gets an empty text of length 0. */
    if (out && outMax > 0)
        out[0] = '\0';
    if (outLength)
        *outLength = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC h)
{
    (void)h;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max, SQLSMALLINT* length)
{
    (void)h;
    (void)type;
    /* Four zero bytes serve as the number 0 and as an empty string, which answers whichever kind
       of information was asked for. */
    if (value && max >= 4)
        memset(value, 0, 4);
    /* The version text needs six bytes with its terminator. It is written after the zeroing, which
       would otherwise erase it. */
    if (type == SQL_DRIVER_ODBC_VER && value && max >= 6)
        strcpy((char*)value, "03.80");
    if (length)
        *length = value ? (SQLSMALLINT)strlen((char*)value) : 0;
    return SQL_SUCCESS;
}

/* Starts a new result and also restores the default lengths, so a script that wants other octets
   or noTotal must set them after this call. Zero columns and zero rows mean that there is no
   result. */
static void setResult(Stmt* s, int columns, int rows)
{
    int i;
    for (i = 0; i < 4; ++i)
        s->octets[i] = 256;
    s->noTotal = 0;
    s->columns = columns;
    s->rows = rows;
    /* The first fetch moves from -1 to row 0. */
    s->row = -1;
}

/* Reads a bound wide parameter as narrow text by cutting each unit to one byte, which is enough
   for ASCII names. The index starts at 0, an unbound parameter gives an empty text, and a value
   that is too long is cut to leave room for the terminator. The value must be terminated, as its
   indicator is not looked at. */
static void wideParameter(const Stmt* s, int index, char* text, size_t size)
{
    const SQLWCHAR* wide = (const SQLWCHAR*)s->params[index].target;
    size_t i;
    for (i = 0; wide && i + 1 < size && wide[i]; ++i)
        text[i] = (char)wide[i];
    text[i] = '\0';
}

/* Answers the stored SQL text from a fixed list, comparing whole texts except for the column
   lookup and LOST PLAN, which match by their beginning. A text that is not listed succeeds without
   a result. Parameters are read here, so they must be bound before execution. */
static SQLRETURN run(Stmt* s)
{
    /* Clearing first makes the diagnostics describe this execution alone. */
    s->diag.count = 0;
    setResult(s, 0, 0);
    if (strcmp(s->sql, "SELECT CAST(SCOPE_IDENTITY() AS BIGINT)") == 0)
    {
        setResult(s, 1, 1);
        s->types[0] = SQL_BIGINT;
        /* The row exists either way; without an identity its value is NULL. */
        s->values[0] = g_identity[0] ? g_identity : NULL;
    }
    else if (strcmp(s->sql, "SELECT collation_name FROM sys.databases WHERE name = DB_NAME()") == 0)
    {
        /* The column is present even when there is no row, as with a real query that finds
           nothing. */
        setResult(s, 1, g_collation[0] ? 1 : 0);
        s->types[0] = SQL_VARCHAR;
        s->values[0] = g_collation;
    }
    else if (strcmp(s->sql, "SELECT name FROM sys.fn_helpcollations() WHERE name = ?") == 0)
    {
        /* The name arrives as a wide string. */
        char name[64];
        wideParameter(s, 0, name, sizeof(name));
        setResult(s, 1, strcmp(name, g_knownCollation) == 0 ? 1 : 0);
        s->types[0] = SQL_WVARCHAR;
        s->values[0] = g_knownCollation;
    }
    else if (strstr(s->sql, "SELECT id FROM (SELECT ROW_NUMBER() OVER (ORDER BY column_id ASC) AS id, name FROM ") ==
             s->sql)
    {
        /* Column positions of the tables Events (Id, Name, Created) and #Stage (Created, Id). */
        char object[64], column[64], line[300];
        static const char* positions[] = {"1", "2", "3"};
        int position = 0;
        wideParameter(s, 0, object, sizeof(object));
        wideParameter(s, 1, column, sizeof(column));
        /* Logging each lookup lets a test see how often and for which names the positions were
           asked. */
        snprintf(line, sizeof(line), "lookup %s %s", object, column);
        record(line);
        if (strcmp(object, "Events") == 0)
            position = strcmp(column, "Id") == 0        ? 1
                       : strcmp(column, "Name") == 0    ? 2
                       : strcmp(column, "Created") == 0 ? 3
                                                        : 0;
        else if (strcmp(object, "tempdb..#Stage") == 0)
            position = strcmp(column, "Created") == 0 ? 1 : strcmp(column, "Id") == 0 ? 2 : 0;
        /* Position 0 stands for an unknown table or column and gives an empty result. */
        setResult(s, 1, position ? 1 : 0);
        s->types[0] = SQL_BIGINT;
        /* Positions start at 1 and the array at 0: Name in Events gives position 2, which is
           element 1, the text "2". */
        s->values[0] = position ? positions[position - 1] : NULL;
    }
    else if (strcmp(s->sql, "SELECT LONG VALUES") == 0)
    {
        /* A varchar(max) and an nvarchar(max) of 20000 characters, with or without their length. */
        static char text[20001];
        memset(text, 'v', 20000);
        /* The last character differs from the rest, so a value that lost its end can be told from
           a whole one. The terminator is the static buffer's untouched last byte. */
        text[19999] = 'Z';
        setResult(s, 2, 1);
        s->types[0] = SQL_VARCHAR;
        s->types[1] = SQL_WVARCHAR;
        /* These lengths replace the 256 that setResult has just filled in. */
        s->octets[0] = 0;
        s->octets[1] = 0;
        s->values[0] = text;
        s->values[1] = text;
        /* Here the setting is a plain switch and is not counted down. */
        s->noTotal = g_lostPlanFailures;
    }
    else if (strcmp(s->sql, "FAIL TWICE") == 0)
    {
        /* Two records for one failure, with the more telling one first. */
        addDiag(&s->diag, "42S02", 208, "Invalid object name 'x'.");
        addDiag(&s->diag, "42000", 8180, "Statement(s) could not be prepared.");
        return SQL_ERROR;
    }
    else if (strncmp(s->sql, "LOST PLAN", 9) == 0 && g_lostPlanFailures > 0)
    {
        /* With a setting of 2 the first two executions fail and the third falls through to
           success, which lets a test follow a repeated attempt. */
        g_lostPlanFailures--;
        addDiag(&s->diag, "42000", 8179, "Could not find prepared statement with handle 1.");
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length)
{
    Stmt* s = (Stmt*)h;
    char line[2100];
    if (length == SQL_NTS)
        snprintf(s->sql, sizeof(s->sql), "%s", (const char*)text);
    else
        snprintf(s->sql, sizeof(s->sql), "%.*s", (int)length, (const char*)text);
    /* The log line is larger than the statement buffer, so the stored text fits behind the prefix. */
    snprintf(line, sizeof(line), "exec %s", s->sql);
    record(line);
    return run(s);
}

/* Only stores the text. Errors and result columns appear at execution, so a text scripted to fail
   still prepares without error. */
SQLRETURN SQL_API SQLPrepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length)
{
    Stmt* s = (Stmt*)h;
    char line[2100];
    if (length == SQL_NTS)
        snprintf(s->sql, sizeof(s->sql), "%s", (const char*)text);
    else
        snprintf(s->sql, sizeof(s->sql), "%.*s", (int)length, (const char*)text);
    snprintf(line, sizeof(line), "prepare %s", s->sql);
    record(line);
    return SQL_SUCCESS;
}

/* The text stays stored, so a statement can be executed again without a new prepare, and the log
   then shows execute lines alone. */
SQLRETURN SQL_API SQLExecute(SQLHSTMT h)
{
    Stmt* s = (Stmt*)h;
    char line[2100];
    snprintf(line, sizeof(line), "execute %s", s->sql);
    record(line);
    return run(s);
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT h, SQLSMALLINT* count)
{
    Stmt* s = (Stmt*)h;
    SQLSMALLINT n = 0;
    const char* p;
    /* Every question mark in the text counts, with no regard to quotes. */
    for (p = s->sql; *p; ++p)
        n += *p == '?';
    *count = n;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT cType,
                                   SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                                   SQLLEN length, SQLLEN* indicator)
{
    Stmt* s = (Stmt*)h;
    (void)io;
    (void)sqlType;
    (void)size;
    (void)digits;
    /* ODBC numbers parameters from 1, while the array starts at 0. */
    if (number < 1 || number > 4)
        return SQL_ERROR;
    s->params[number - 1].cType = cType;
    /* Keeping the address and not the value means that each execution sees what the buffer holds
       at that time. */
    s->params[number - 1].target = value;
    s->params[number - 1].length = length;
    s->params[number - 1].indicator = indicator;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count)
{
    *count = (SQLSMALLINT)((Stmt*)h)->columns;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text, SQLSMALLINT max,
                                  SQLSMALLINT* length, SQLLEN* number)
{
    Stmt* s = (Stmt*)h;
    (void)length;
    /* Columns are checked against the current result, so after a close every number is refused. */
    if (column < 1 || (int)column > s->columns)
        return SQL_ERROR;
    /* A BIGINT column reports 8 bytes and others the length set for the result. Any other field
       asked for as text gets a made-up name such as c1. */
    if (field == SQL_DESC_TYPE && number)
        *number = s->types[column - 1];
    else if (field == SQL_DESC_OCTET_LENGTH && number)
        *number = s->types[column - 1] == SQL_BIGINT ? 8 : s->octets[column - 1];
    else if (text && max > 0)
        snprintf((char*)text, (size_t)max, "c%d", column);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN length,
                             SQLLEN* indicator)
{
    Stmt* s = (Stmt*)h;
    /* The limit is the size of the array, not the current result, so columns may be bound before
       execution. */
    if (column < 1 || column > 4)
        return SQL_ERROR;
    s->cols[column - 1].cType = cType;
    s->cols[column - 1].target = target;
    s->cols[column - 1].length = length;
    s->cols[column - 1].indicator = indicator;
    return SQL_SUCCESS;
}

/* Copies the current row into the bound buffers, converting by the type asked for at binding. The
   indicator receives the full length even when the text was cut, or SQL_NO_TOTAL when the script
   hides the length and the value did not fit. */
static void deliver(Stmt* s)
{
    int i;
    for (i = 0; i < s->columns; ++i)
    {
        Binding* b = &s->cols[i];
        const char* v = s->values[i];
        /* An unbound column is skipped, so its buffer may already be gone. */
        if (!b->target)
            continue;
        if (!v)
        {
            *b->indicator = SQL_NULL_DATA;
        }
        else if (b->cType == SQL_C_SBIGINT)
        {
            long long n = atoll(v);
            /* Copying bytes makes no demand on the alignment of the caller's buffer. */
            memcpy(b->target, &n, 8);
            *b->indicator = 8;
        }
        else if (b->cType == SQL_C_WCHAR)
        {
            size_t n = strlen(v), k;
            SQLWCHAR* w = (SQLWCHAR*)b->target;
            /* The length is in bytes and room is kept for the terminator: with 10 bytes, four
               characters of two bytes are copied and the last two bytes end the text. */
            for (k = 0; k < n && (SQLLEN)(2 * k + 2) < b->length; ++k)
                w[k] = (SQLWCHAR)(unsigned char)v[k];
            w[k] = 0;
            *b->indicator = s->noTotal && 2 * n + 2 > (size_t)b->length ? SQL_NO_TOTAL : (SQLLEN)(2 * n);
        }
        else
        {
            /* The text is cut to the buffer and still terminated. A 20000 character value in a
               smaller buffer therefore reports 20000, which tells the caller how much to make room
               for. */
            snprintf((char*)b->target, (size_t)b->length, "%s", v);
            *b->indicator = s->noTotal && strlen(v) + 1 > (size_t)b->length ? SQL_NO_TOTAL : (SQLLEN)strlen(v);
        }
    }
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT h)
{
    Stmt* s = (Stmt*)h;
    /* With one row, the first call passes at row -1 and the second finds the end. The row index
       does not move past the last row. */
    if (s->row + 1 >= s->rows)
        return SQL_NO_DATA;
    s->row++;
    deliver(s);
    /* A cut value gives plain success as well, so the indicator is where the caller learns of it. */
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN offset)
{
    Stmt* s = (Stmt*)h;
    (void)orientation;
    (void)offset;
    /* Orientation and offset are ignored and the current row is delivered again. A caller can thus
       bind a larger buffer after a cut value and read the same row whole. */
    deliver(s);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h)
{
    /* A script gives at most one result, so moving on drops it and reports the end. */
    setResult((Stmt*)h, 0, 0);
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN* count)
{
    (void)h;
    *count = 1;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT h)
{
    /* Drops the result but keeps the SQL text and the bindings, so the statement can be executed
       again. */
    setResult((Stmt*)h, 0, 0);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option)
{
    Stmt* s = (Stmt*)h;
    /* Closing leaves the bindings in place and unbinding leaves the result. Other options succeed
       without effect, so parameter bindings stay until they are replaced. */
    if (option == SQL_CLOSE)
        setResult(s, 0, 0);
    else if (option == SQL_UNBIND)
        memset(s->cols, 0, sizeof(s->cols));
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT number, SQLCHAR* state, SQLINTEGER* native,
                                SQLCHAR* message, SQLSMALLINT max, SQLSMALLINT* length)
{
    /* Valid for every handle type because the diagnostics come first in each structure. */
    Diag* d = (Diag*)h;
    (void)type;
    /* Records are numbered from 1, and this answer is what ends a caller's loop over them. */
    if (number < 1 || number > d->count)
        return SQL_NO_DATA;
    if (state)
        memcpy(state, d->state[number - 1], 6);
    if (native)
        *native = d->native[number - 1];
    if (message && max > 0)
        snprintf((char*)message, (size_t)max, "%s", d->message[number - 1]);
    /* The full length is reported even if the copy above was cut to the caller's buffer. */
    if (length)
        *length = (SQLSMALLINT)strlen(d->message[number - 1]);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT number, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT max, SQLSMALLINT* length)
{
    Diag* d = (Diag*)h;
    (void)type;
    (void)max;
    (void)length;
    /* Record 0 is the header, and the number of records is the one field answered; everything else
       reports no data. */
    if (number == 0 && field == SQL_DIAG_NUMBER && value)
    {
        *(SQLINTEGER*)value = d->count;
        return SQL_SUCCESS;
    }
    return SQL_NO_DATA;
}
