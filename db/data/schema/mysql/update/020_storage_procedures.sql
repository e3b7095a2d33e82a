SELECT 'storage_procedures.sql:' AS section
-- GO
DROP PROCEDURE IF EXISTS printDebug
-- GO
CREATE PROCEDURE printDebug(IN message TEXT)
BEGIN
  -- A debug line never fails an update: without the table, or on any error, nothing is written.
  DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END;
  INSERT INTO debug_table (time, db_name, connection_id, category, message)
  VALUES (UTC_TIMESTAMP(3), DATABASE(), CONNECTION_ID(), 'update', message);
END
-- GO
DROP PROCEDURE IF EXISTS set_in_config
-- GO
CREATE PROCEDURE set_in_config(IN property VARCHAR(255), IN property_value MEDIUMTEXT)
BEGIN
  INSERT INTO config (name, value) VALUES (property, property_value)
  ON DUPLICATE KEY UPDATE value = VALUES(value);
END
-- GO
DROP FUNCTION IF EXISTS fn_get_stored_version
-- GO
CREATE FUNCTION fn_get_stored_version(property VARCHAR(255)) RETURNS VARCHAR(255) READS SQL DATA
BEGIN
  -- "0" stands for a database older than the versioning: no row, or no config table at all.
  DECLARE stored VARCHAR(255) DEFAULT NULL;
  DECLARE CONTINUE HANDLER FOR SQLEXCEPTION SET stored = NULL;
  SET stored = (SELECT value FROM config WHERE name = property);
  RETURN IFNULL(stored, '0');
END
-- GO
DROP FUNCTION IF EXISTS fn_is_current_version_smaller_than_new_version
-- GO
CREATE FUNCTION fn_is_current_version_smaller_than_new_version(current_version VARCHAR(255), new_version VARCHAR(255))
RETURNS TINYINT(1) DETERMINISTIC
BEGIN
  -- Labels are "V" major "." minor "-" yyyymmdd; numbers compare as numbers, the dates as text.
  DECLARE current_major INT;
  DECLARE new_major INT;
  DECLARE current_minor INT;
  DECLARE new_minor INT;
  IF CHAR_LENGTH(current_version) <= 1 OR CHAR_LENGTH(new_version) <= 1 THEN
    RETURN BINARY current_version < BINARY new_version;
  END IF;
  SET current_major = CAST(SUBSTRING(current_version, 2, LOCATE('.', current_version) - 2) AS UNSIGNED);
  SET new_major = CAST(SUBSTRING(new_version, 2, LOCATE('.', new_version) - 2) AS UNSIGNED);
  IF current_major <> new_major THEN
    RETURN current_major < new_major;
  END IF;
  SET current_minor = CAST(SUBSTRING(current_version, LOCATE('.', current_version) + 1,
                                     LOCATE('-', current_version) - LOCATE('.', current_version) - 1) AS UNSIGNED);
  SET new_minor = CAST(SUBSTRING(new_version, LOCATE('.', new_version) + 1,
                                 LOCATE('-', new_version) - LOCATE('.', new_version) - 1) AS UNSIGNED);
  IF current_minor <> new_minor THEN
    RETURN current_minor < new_minor;
  END IF;
  RETURN BINARY SUBSTRING(current_version, LOCATE('-', current_version) + 1)
       < BINARY SUBSTRING(new_version, LOCATE('-', new_version) + 1);
END
-- GO
DROP FUNCTION IF EXISTS fn_is_update_required
-- GO
CREATE FUNCTION fn_is_update_required(new_version VARCHAR(255)) RETURNS TINYINT(1) READS SQL DATA
BEGIN
  -- Declared READS SQL DATA so that a server with binary logging takes it from a user without SUPER;
  -- its only write is the debug line.
  DECLARE current_version VARCHAR(255) DEFAULT fn_get_stored_version('dbVersion');
  DECLARE required TINYINT(1) DEFAULT fn_is_current_version_smaller_than_new_version(current_version, new_version);
  CALL printDebug(CONCAT('Update to ', new_version, IF(required, ' required', ' skipped'),
                         '. Current dbVersion is ', current_version));
  RETURN required;
END
-- GO
DROP PROCEDURE IF EXISTS proc_version_update_version
-- GO
CREATE PROCEDURE proc_version_update_version(IN new_version VARCHAR(255))
BEGIN
  CALL set_in_config('dbVersion', new_version);
  CALL printDebug(CONCAT('dbVersion set to ', new_version));
END
-- GO
DROP PROCEDURE IF EXISTS proc_call_procedures
-- GO
CREATE PROCEDURE proc_call_procedures(IN procedure_names TEXT)
BEGIN
  -- The names come from the update script itself; anything but a plain name is refused all the same.
  DECLARE rest TEXT DEFAULT procedure_names;
  DECLARE procedure_name VARCHAR(64);
  WHILE CHAR_LENGTH(rest) > 0 DO
    SET procedure_name = TRIM(SUBSTRING_INDEX(rest, ';', 1));
    SET rest = IF(LOCATE(';', rest) > 0, SUBSTRING(rest, LOCATE(';', rest) + 1), '');
    IF procedure_name <> '' THEN
      IF procedure_name NOT REGEXP '^[A-Za-z0-9_]+$' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'proc_call_procedures: not a procedure name';
      END IF;
      SET @proc_call_procedures_sql = CONCAT('CALL `', procedure_name, '`()');
      PREPARE proc_call_procedures_statement FROM @proc_call_procedures_sql;
      EXECUTE proc_call_procedures_statement;
      DEALLOCATE PREPARE proc_call_procedures_statement;
    END IF;
  END WHILE;
END
-- GO
DROP PROCEDURE IF EXISTS proc_execute_update_procedures
-- GO
CREATE PROCEDURE proc_execute_update_procedures(IN version_number VARCHAR(32), IN update_date DATE, IN procedure_names TEXT)
BEGIN
  DECLARE label VARCHAR(255) DEFAULT CONCAT('V', version_number, '-', DATE_FORMAT(update_date, '%Y%m%d'));
  IF fn_is_update_required(label) THEN
    CALL proc_call_procedures(procedure_names);
    CALL proc_version_update_version(label);
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS proc_execute_postponed_update_procedures
-- GO
CREATE PROCEDURE proc_execute_postponed_update_procedures(IN version_number VARCHAR(32), IN update_date DATE, IN procedure_names TEXT)
BEGIN
  DECLARE label VARCHAR(255) DEFAULT CONCAT('V', version_number, '-', DATE_FORMAT(update_date, '%Y%m%d'));
  DECLARE current_version VARCHAR(255) DEFAULT fn_get_stored_version('postponedUpdateVersion');
  IF fn_is_current_version_smaller_than_new_version(current_version, label) THEN
    CALL printDebug(CONCAT('Postponed update to ', label, ' required. Current postponedUpdateVersion is ', current_version));
    CALL proc_call_procedures(procedure_names);
    CALL set_in_config('postponedUpdateVersion', label);
    CALL printDebug(CONCAT('postponedUpdateVersion set to ', label));
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS report_update_progress
-- GO
CREATE PROCEDURE report_update_progress(IN progress_text VARCHAR(1024))
BEGIN
  DELETE FROM update_progress;
  INSERT INTO update_progress (progress) VALUES (progress_text);
  CALL printDebug(CONCAT('Progress: ', progress_text));
END
-- GO
DROP PROCEDURE IF EXISTS clear_update_progress
-- GO
CREATE PROCEDURE clear_update_progress()
BEGIN
  DELETE FROM update_progress;
END
-- GO
DROP FUNCTION IF EXISTS fnGetSettings_MaxRetry
-- GO
CREATE FUNCTION fnGetSettings_MaxRetry() RETURNS INT DETERMINISTIC RETURN 10
-- GO
DROP FUNCTION IF EXISTS fnGetSettings_SleepAfterTimeout
-- GO
CREATE FUNCTION fnGetSettings_SleepAfterTimeout() RETURNS INT DETERMINISTIC RETURN 1
-- GO
DROP FUNCTION IF EXISTS fnGetSettings_MaxSleepAfterDeadlock
-- GO
CREATE FUNCTION fnGetSettings_MaxSleepAfterDeadlock() RETURNS INT DETERMINISTIC RETURN 100
-- GO
DROP FUNCTION IF EXISTS fnGetSettings_DumpDeadlockEnabled
-- GO
CREATE FUNCTION fnGetSettings_DumpDeadlockEnabled() RETURNS TINYINT(1) DETERMINISTIC RETURN TRUE
-- GO
DROP FUNCTION IF EXISTS fnRandom
-- GO
CREATE FUNCTION fnRandom(seed INT, max_value BIGINT) RETURNS BIGINT NOT DETERMINISTIC NO SQL
BEGIN
  -- RAND() is scaled over 1,000,000 steps, so a larger range could not be reached evenly.
  IF max_value >= 1000000 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'fnRandom: the maximum must be below 1000000';
  END IF;
  RETURN FLOOR(FLOOR(IF(seed IS NULL, RAND(), RAND(seed)) * 1000000) * (max_value + 1) / 1000000);
END
-- GO
DROP FUNCTION IF EXISTS fnCalculateRetryDelaySec
-- GO
CREATE FUNCTION fnCalculateRetryDelaySec(attempt INT, seed INT) RETURNS BIGINT NOT DETERMINISTIC NO SQL
RETURN 1 + fnRandom(seed, POW(2, LEAST(attempt, 19)) - 1)
-- GO
DROP PROCEDURE IF EXISTS execSql
-- GO
CREATE PROCEDURE execSql(IN statement_text MEDIUMTEXT)
BEGIN
  -- Runs dynamic SQL and retries it after lock wait timeouts (1205) and deadlocks (1213).
  DECLARE attempt INT DEFAULT 0;
  DECLARE failure INT DEFAULT 0;
  SET @execSql_text = statement_text;
  retry_loop: LOOP
    SET failure = 0;
    BEGIN
      DECLARE CONTINUE HANDLER FOR 1205 SET failure = 1205;
      DECLARE CONTINUE HANDLER FOR 1213 SET failure = 1213;
      PREPARE execSql_statement FROM @execSql_text;
      EXECUTE execSql_statement;
      DEALLOCATE PREPARE execSql_statement;
    END;
    IF failure = 0 THEN
      LEAVE retry_loop;
    END IF;
    SET attempt = attempt + 1;
    IF attempt >= fnGetSettings_MaxRetry() THEN
      SIGNAL SQLSTATE '40001' SET MESSAGE_TEXT = 'execSql: the statement failed after every retry';
    END IF;
    CALL printDebug(CONCAT('execSql: retry ', attempt, ' after error ', failure));
    IF failure = 1205 THEN
      DO SLEEP(fnGetSettings_SleepAfterTimeout());
    ELSE
      DO SLEEP(LEAST(fnCalculateRetryDelaySec(attempt, NULL), fnGetSettings_MaxSleepAfterDeadlock()));
    END IF;
  END LOOP;
END
