/* A stand-in for the bulk-copy entry points of the SQL Server ODBC driver. It records every call as one
   line of text, which tests read through bcpStubLog, and behaves as the driver does where the tests
   look: a server column of -1 is rejected, and bcp_exec reports as rows the data file's size in bytes. */
#include <stdio.h>
#include <string.h>

static char g_log[8192];
static char g_dataFile[1024];
static int g_failInit;

static void record(const char* line)
{
    size_t used = strlen(g_log);
    snprintf(g_log + used, sizeof(g_log) - used, "%s\n", line);
}

const char* bcpStubLog(void)
{
    return g_log;
}

void bcpStubReset(int failInit)
{
    g_log[0] = '\0';
    g_dataFile[0] = '\0';
    g_failInit = failInit;
}

short bcp_initA(void* connection, const char* table, const char* dataFile, const char* errorFile, int direction)
{
    char line[1200];
    snprintf(line, sizeof(line), "init %s %s %s %d %s", table, dataFile, errorFile ? errorFile : "(none)", direction,
             connection ? "handle" : "null");
    record(line);
    snprintf(g_dataFile, sizeof(g_dataFile), "%s", dataFile);
    return g_failInit ? 0 : 1;
}

short bcp_columns(void* connection, int count)
{
    char line[64];
    (void)connection;
    snprintf(line, sizeof(line), "columns %d", count);
    record(line);
    return 1;
}

short bcp_colfmt(void* connection, int fileColumn, unsigned char userType, int indicatorLength, int dataLength,
                 const unsigned char* terminator, int terminatorLength, int serverColumn)
{
    char line[128];
    (void)connection;
    snprintf(line, sizeof(line), "colfmt %d %d %d %d %s %d %d", fileColumn, userType, indicatorLength, dataLength,
             terminator ? "term" : "noterm", terminatorLength, serverColumn);
    record(line);
    return serverColumn < 1 ? 0 : 1;
}

short bcp_exec(void* connection, int* rows)
{
    FILE* file = fopen(g_dataFile, "rb");
    long size = -1;
    (void)connection;
    if (file)
    {
        fseek(file, 0, SEEK_END);
        size = ftell(file);
        fclose(file);
    }
    record("exec");
    if (size < 0)
        return 0;
    *rows = (int)size;
    return 1;
}
