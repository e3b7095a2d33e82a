SELECT 'rule_sql_functions:' AS section
-- GO
DROP FUNCTION IF EXISTS fnCompareIPv6
-- GO
-- 1 when the IPv6 address text in `value` lies in the network given by `address` and `mask` (16 bytes,
-- written by the rules as a 0x literal of 32 hexadecimal digits); 0 otherwise, also for NULL or for text
-- that is no IPv6 address. The bytes are compared as two 64-bit halves, since bit operations on binary
-- strings are not available everywhere.
CREATE FUNCTION fnCompareIPv6(value VARCHAR(64), address VARCHAR(64), mask VARBINARY(16))
RETURNS TINYINT(1) DETERMINISTIC
BEGIN
  DECLARE valueBytes VARBINARY(16);
  DECLARE addressBytes VARBINARY(16);
  DECLARE maskHigh BIGINT UNSIGNED;
  DECLARE maskLow BIGINT UNSIGNED;
  IF value IS NULL OR address IS NULL OR mask IS NULL OR LENGTH(mask) <> 16
     OR IS_IPV6(value) = 0 OR IS_IPV6(address) = 0 THEN
    RETURN 0;
  END IF;
  SET valueBytes = INET6_ATON(value);
  SET addressBytes = INET6_ATON(address);
  SET maskHigh = CAST(CONV(HEX(SUBSTRING(mask, 1, 8)), 16, 10) AS UNSIGNED);
  SET maskLow = CAST(CONV(HEX(SUBSTRING(mask, 9, 8)), 16, 10) AS UNSIGNED);
  IF (CAST(CONV(HEX(SUBSTRING(valueBytes, 1, 8)), 16, 10) AS UNSIGNED) & maskHigh) =
     (CAST(CONV(HEX(SUBSTRING(addressBytes, 1, 8)), 16, 10) AS UNSIGNED) & maskHigh)
     AND (CAST(CONV(HEX(SUBSTRING(valueBytes, 9, 8)), 16, 10) AS UNSIGNED) & maskLow) =
         (CAST(CONV(HEX(SUBSTRING(addressBytes, 9, 8)), 16, 10) AS UNSIGNED) & maskLow) THEN
    RETURN 1;
  END IF;
  RETURN 0;
END
-- GO
DROP FUNCTION IF EXISTS fnRemoveFileExtension
-- GO
-- A file name without its extension, as the rules see it: the extension is what follows the last dot
-- before an alternate data stream suffix (":stream"). A name whose part before the suffix has no dot,
-- or ends in one, has no extension and comes back whole.
CREATE FUNCTION fnRemoveFileExtension(name VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin)
RETURNS VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DETERMINISTIC
BEGIN
  DECLARE base VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE extensionLength INT;
  IF name IS NULL THEN
    RETURN NULL;
  END IF;
  SET base = SUBSTRING_INDEX(name, ':', 1);
  IF LOCATE('.', base) = 0 THEN
    RETURN name;
  END IF;
  SET extensionLength = CHAR_LENGTH(SUBSTRING_INDEX(base, '.', -1));
  IF extensionLength = 0 THEN
    RETURN name;
  END IF;
  RETURN SUBSTRING(base, 1, CHAR_LENGTH(base) - extensionLength - 1);
END
