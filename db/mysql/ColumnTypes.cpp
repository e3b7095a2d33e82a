/*
 * Translates the column type codes of the MySQL client library into the library-neutral ColumnType
 * values of the result set interface, so code above this back end needs no mysql.h constants. It
 * is a plain switch without state.
 */
#include "db/mysql/ColumnTypes.h"

namespace dbc::my_sql
{

ColumnType toColumnType(enum_field_types type) noexcept
{
    switch (type)
    {
    case MYSQL_TYPE_TINY:
        return ColumnType_Tiny;
    case MYSQL_TYPE_DECIMAL:
        return ColumnType_Decimal;
    case MYSQL_TYPE_NEWDECIMAL:
        return ColumnType_NewDecimal;
    case MYSQL_TYPE_SHORT:
        return ColumnType_Short;
    // In MySQL, LONG is the four-byte INT and LONGLONG the eight-byte BIGINT, whatever the size of
    // a C++ long.
    case MYSQL_TYPE_LONG:
        return ColumnType_Long;
    case MYSQL_TYPE_FLOAT:
        return ColumnType_Float;
    case MYSQL_TYPE_DOUBLE:
        return ColumnType_Double;
    case MYSQL_TYPE_LONGLONG:
        return ColumnType_LongLong;
    case MYSQL_TYPE_INT24:
        return ColumnType_Int24;
    case MYSQL_TYPE_BIT:
        return ColumnType_Bit;
    // The server also reports TEXT columns with the blob codes; the character set tells them
    // apart, not the type.
    case MYSQL_TYPE_BLOB:
        return ColumnType_Blob;
    case MYSQL_TYPE_TINY_BLOB:
        return ColumnType_TinyBlob;
    case MYSQL_TYPE_MEDIUM_BLOB:
        return ColumnType_MediumBlob;
    case MYSQL_TYPE_LONG_BLOB:
        return ColumnType_LongBlob;
    case MYSQL_TYPE_STRING:
        return ColumnType_String;
    case MYSQL_TYPE_VAR_STRING:
        return ColumnType_VarString;
    case MYSQL_TYPE_SET:
        return ColumnType_Set;
    case MYSQL_TYPE_ENUM:
        return ColumnType_Enum;
    case MYSQL_TYPE_GEOMETRY:
        return ColumnType_Geometry;
    case MYSQL_TYPE_TIMESTAMP:
        return ColumnType_Timestamp;
    case MYSQL_TYPE_DATE:
        return ColumnType_Date;
    case MYSQL_TYPE_TIME:
        return ColumnType_Time;
    case MYSQL_TYPE_DATETIME:
        return ColumnType_DateTime;
    case MYSQL_TYPE_YEAR:
        return ColumnType_Year;
    case MYSQL_TYPE_NEWDATE:
        return ColumnType_NewDate;
    // Codes without a case, such as MYSQL_TYPE_NULL, end here instead of raising an error.
    default:
        return ColumnType_Other;
    }
}

}  // namespace dbc::my_sql
