SELECT 'statistics_and_storage.sql:' AS section
-- GO
-- The tables of the server statistics, the audit records and the storage maintenance, as the creation
-- scripts make them, for databases made before them; then the routines of the storage maintenance.
-- The received-events counters saved across restarts: exactly one row (id 1), updated in place, so
-- that a missing or doubled row shows as a read failure instead of counters silently lost.
CREATE TABLE IF NOT EXISTS server_performance_info (
  id TINYINT UNSIGNED NOT NULL,
  updated_at DATETIME NULL,
  total BIGINT UNSIGNED NOT NULL DEFAULT 0,
  file BIGINT UNSIGNED NOT NULL DEFAULT 0,
  registry BIGINT UNSIGNED NOT NULL DEFAULT 0,
  tcp BIGINT UNSIGNED NOT NULL DEFAULT 0,
  http BIGINT UNSIGNED NOT NULL DEFAULT 0,
  dns BIGINT UNSIGNED NOT NULL DEFAULT 0,
  process BIGINT UNSIGNED NOT NULL DEFAULT 0,
  code_injection BIGINT UNSIGNED NOT NULL DEFAULT 0,
  dll BIGINT UNSIGNED NOT NULL DEFAULT 0,
  traffic BIGINT UNSIGNED NOT NULL DEFAULT 0,
  info BIGINT UNSIGNED NOT NULL DEFAULT 0,
  metadata BIGINT UNSIGNED NOT NULL DEFAULT 0,
  repunet BIGINT UNSIGNED NOT NULL DEFAULT 0,
  origin_url BIGINT UNSIGNED NOT NULL DEFAULT 0,
  alarm BIGINT UNSIGNED NOT NULL DEFAULT 0,
  user_activity BIGINT UNSIGNED NOT NULL DEFAULT 0,
  wmi BIGINT UNSIGNED NOT NULL DEFAULT 0,
  amsi_trigger BIGINT UNSIGNED NOT NULL DEFAULT 0,
  module_drop BIGINT UNSIGNED NOT NULL DEFAULT 0,
  open_process BIGINT UNSIGNED NOT NULL DEFAULT 0,
  traffic_size BIGINT UNSIGNED NOT NULL DEFAULT 0,
  traffic_interval BIGINT UNSIGNED NOT NULL DEFAULT 0,
  execution BIGINT UNSIGNED NOT NULL DEFAULT 0,
  subprocess BIGINT UNSIGNED NOT NULL DEFAULT 0,
  connection BIGINT UNSIGNED NOT NULL DEFAULT 0,
  load_unload_driver BIGINT UNSIGNED NOT NULL DEFAULT 0,
  system_api_call BIGINT UNSIGNED NOT NULL DEFAULT 0,
  multiple_files_changed BIGINT UNSIGNED NOT NULL DEFAULT 0,
  other BIGINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
INSERT IGNORE INTO server_performance_info (id) VALUES (1);
-- GO
-- Measured server values for the console's statistics page, one row per measurement.
CREATE TABLE IF NOT EXISTS server_performance_statistics (
  id BIGINT NOT NULL AUTO_INCREMENT,
  type INT NOT NULL,
  value BIGINT UNSIGNED NOT NULL,
  time DATETIME NOT NULL,
  PRIMARY KEY (id),
  KEY server_performance_statistics_type_time (type, time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Stored column filters of the console's lists, per filter set and language.
CREATE TABLE IF NOT EXISTS columns_filters (
  category INT NOT NULL,
  language INT NOT NULL,
  column_number INT NOT NULL,
  filter TEXT NOT NULL,
  PRIMARY KEY (category, language, column_number)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Who did what to which object. user_uuid is NULL for the server's own actions.
CREATE TABLE IF NOT EXISTS action_history (
  id BIGINT NOT NULL AUTO_INCREMENT,
  object_id BIGINT NOT NULL,
  second_id BIGINT NOT NULL DEFAULT -1,
  object_type INT NOT NULL,
  operation INT NOT NULL,
  user_uuid BINARY(16) NULL,
  status INT NOT NULL,
  note VARCHAR(256) NULL,
  time DATETIME(3) NOT NULL,
  PRIMARY KEY (id),
  KEY action_history_object (object_type, object_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The database's own identity, which agents' uploads carry; the server may give it a new one.
INSERT IGNORE INTO config (name, value) VALUES ('databaseId', UUID());
-- GO
-- Tables partitioned by day that the partition check, the rotation and the purge statistics work
-- over. A table joins by a row here: partitions are RANGE (TO_DAYS(partition_column)), one per UTC day,
-- named "p" and the day (p20261216 holds 2026-12-16). kind 0 marks event tables, whose partitions the
-- start-up check repairs; storage_category picks the storage period (1 events and processes, 0 alarms
-- and modules).
CREATE TABLE IF NOT EXISTS partitioned_tables (
  table_name VARCHAR(64) NOT NULL,
  partition_column VARCHAR(64) NOT NULL,
  kind INT UNSIGNED NOT NULL DEFAULT 0,
  storage_category TINYINT NOT NULL DEFAULT 1,
  PRIMARY KEY (table_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Tables of process records that the process purge deletes from, oldest first by time_column.
CREATE TABLE IF NOT EXISTS purged_process_tables (
  table_name VARCHAR(64) NOT NULL,
  time_column VARCHAR(64) NOT NULL,
  PRIMARY KEY (table_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- One row per purge run. status: 0 finished, 1 running, 2 skipped (another purge was running),
-- 3 failed, 4 interrupted (the server stopped during the run).
CREATE TABLE IF NOT EXISTS purge_stats (
  purge_id INT NOT NULL AUTO_INCREMENT,
  start_time DATETIME NOT NULL,
  end_time DATETIME NULL,
  status INT NOT NULL DEFAULT 1,
  status_time DATETIME NOT NULL,
  status_text VARCHAR(1024) NOT NULL DEFAULT '',
  server_pid INT UNSIGNED NULL,
  boundary_time DATETIME NULL,
  PRIMARY KEY (purge_id),
  KEY purge_stats_start (start_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- boundary_time: what a finished purge removed lies before it (UTC); the process purge follows it up.
ALTER TABLE purge_stats ADD COLUMN IF NOT EXISTS boundary_time DATETIME NULL AFTER server_pid;
-- GO
-- Tables the periodic optimisation rebuilds, with the time of their last rebuild.
CREATE TABLE IF NOT EXISTS table_optimization (
  table_name VARCHAR(64) NOT NULL,
  last_optimized DATETIME NULL,
  PRIMARY KEY (table_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
DROP FUNCTION IF EXISTS fnGetSettings_StorageDays
-- GO
CREATE FUNCTION fnGetSettings_StorageDays(category INT) RETURNS INT READS SQL DATA
BEGIN
  -- Category 1: events and processes, 0: alarms and modules. NULL while no period is stored.
  DECLARE stored MEDIUMTEXT DEFAULT NULL;
  IF category IS NULL OR category NOT IN (0, 1) THEN
    RETURN NULL;
  END IF;
  SET stored = (SELECT value FROM config
                WHERE name = IF(category = 1, 'eventsAndProcessesStorageDays', 'alarmsAndModulesStorageDays'));
  IF stored IS NULL OR stored NOT REGEXP '^[0-9]{1,9}$' THEN
    RETURN NULL;
  END IF;
  RETURN CAST(stored AS SIGNED);
END
-- GO
DROP FUNCTION IF EXISTS fnGetSettings_NumOfExtraPartitions
-- GO
CREATE FUNCTION fnGetSettings_NumOfExtraPartitions() RETURNS INT READS SQL DATA
BEGIN
  -- Partitions made ahead of the current UTC day, so that events of the next days, or of a clock a
  -- little ahead, always find their partition even when a rotation is missed. The start-up stores the
  -- configured number (0 to 255) under "extraPartitions".
  DECLARE stored MEDIUMTEXT DEFAULT NULL;
  SET stored = (SELECT value FROM config WHERE name = 'extraPartitions');
  IF stored IS NULL OR stored NOT REGEXP '^[0-9]{1,3}$' OR CAST(stored AS UNSIGNED) > 255 THEN
    RETURN 2;
  END IF;
  RETURN CAST(stored AS SIGNED);
END
-- GO
DROP FUNCTION IF EXISTS fnGetSettings_PartitionIntervalSeconds
-- GO
CREATE FUNCTION fnGetSettings_PartitionIntervalSeconds() RETURNS INT DETERMINISTIC RETURN 86400
-- GO
DROP FUNCTION IF EXISTS fn_partitions_lock_name
-- GO
CREATE FUNCTION fn_partitions_lock_name() RETURNS VARCHAR(64) NOT DETERMINISTIC NO SQL
-- One lock per database for every change of partitions: the start-up check and the rotation.
RETURN CONCAT('vq_partitions_', MD5(IFNULL(DATABASE(), '')))
-- GO
DROP PROCEDURE IF EXISTS proc_partitions_debug
-- GO
CREATE PROCEDURE proc_partitions_debug(IN message TEXT)
BEGIN
  -- Category 0: the lines the debug-information readers collect. A debug line never fails the work.
  DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END;
  INSERT INTO debug_table (time, db_name, connection_id, category, message)
  VALUES (UTC_TIMESTAMP(3), DATABASE(), CONNECTION_ID(), '0', message);
END
-- GO
DROP PROCEDURE IF EXISTS proc_ensure_partitions
-- GO
CREATE PROCEDURE proc_ensure_partitions(IN p_table VARCHAR(64), IN p_column VARCHAR(64), IN p_last_day DATE,
                                        IN p_apply BOOL, OUT p_missing INT)
proc: BEGIN
  -- Gives the table one partition per UTC day up to p_last_day. A table that is not partitioned yet
  -- gets one partition for everything before today, then one per day. Partitions are only ever added
  -- after the last one; a table with a MAXVALUE partition or another partitioning is left alone.
  DECLARE v_exists INT DEFAULT 0;
  DECLARE v_method VARCHAR(64) DEFAULT NULL;
  DECLARE v_last_bound BIGINT DEFAULT NULL;
  DECLARE v_maxvalue INT DEFAULT 0;
  DECLARE v_day BIGINT;
  DECLARE v_list MEDIUMTEXT DEFAULT '';
  SET p_missing = 0;
  IF p_table IS NULL OR p_table NOT REGEXP '^[A-Za-z0-9_$]{1,64}$' OR p_column IS NULL
     OR p_column NOT REGEXP '^[A-Za-z0-9_$]{1,64}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'proc_ensure_partitions: not a plain table or column name';
  END IF;
  SET v_exists = (SELECT COUNT(*) FROM information_schema.TABLES
                  WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = p_table);
  IF v_exists = 0 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'proc_ensure_partitions: a registered table does not exist';
  END IF;
  SET v_method = (SELECT MAX(PARTITION_METHOD) FROM information_schema.PARTITIONS
                  WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = p_table);
  IF v_method IS NULL THEN
    SET v_day = TO_DAYS(UTC_DATE());
    SET v_list = CONCAT('PARTITION p', DATE_FORMAT(FROM_DAYS(v_day - 1), '%Y%m%d'), ' VALUES LESS THAN (', v_day, ')');
    WHILE v_day <= TO_DAYS(p_last_day) DO
      SET v_list = CONCAT(v_list, ', PARTITION p', DATE_FORMAT(FROM_DAYS(v_day), '%Y%m%d'),
                          ' VALUES LESS THAN (', v_day + 1, ')');
      SET v_day = v_day + 1;
    END WHILE;
    SET p_missing = 1;
    IF p_apply THEN
      SET @ensure_partitions_sql = CONCAT('ALTER TABLE `', p_table, '` PARTITION BY RANGE (TO_DAYS(`', p_column,
                                          '`)) (', v_list, ')');
      PREPARE ensure_partitions_statement FROM @ensure_partitions_sql;
      EXECUTE ensure_partitions_statement;
      DEALLOCATE PREPARE ensure_partitions_statement;
      CALL proc_partitions_debug(CONCAT('Table ', p_table, ' partitioned by day up to ', p_last_day));
    END IF;
    LEAVE proc;
  END IF;
  IF v_method <> 'RANGE' THEN
    LEAVE proc;
  END IF;
  SET v_maxvalue = (SELECT COUNT(*) FROM information_schema.PARTITIONS
                    WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = p_table AND PARTITION_DESCRIPTION = 'MAXVALUE');
  IF v_maxvalue > 0 THEN
    LEAVE proc;
  END IF;
  SET v_last_bound = (SELECT MAX(IF(PARTITION_DESCRIPTION REGEXP '^[0-9]{1,18}$', CAST(PARTITION_DESCRIPTION AS SIGNED), NULL))
                      FROM information_schema.PARTITIONS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = p_table);
  IF v_last_bound IS NULL THEN
    LEAVE proc;
  END IF;
  -- The partition of day d holds TO_DAYS values below d + 1, so the last bound is the first day missing.
  SET v_day = v_last_bound;
  WHILE v_day <= TO_DAYS(p_last_day) DO
    SET v_list = CONCAT(v_list, IF(v_list = '', '', ', '), 'PARTITION p', DATE_FORMAT(FROM_DAYS(v_day), '%Y%m%d'),
                        ' VALUES LESS THAN (', v_day + 1, ')');
    SET p_missing = p_missing + 1;
    SET v_day = v_day + 1;
  END WHILE;
  IF p_missing > 0 AND p_apply THEN
    SET @ensure_partitions_sql = CONCAT('ALTER TABLE `', p_table, '` ADD PARTITION (', v_list, ')');
    PREPARE ensure_partitions_statement FROM @ensure_partitions_sql;
    EXECUTE ensure_partitions_statement;
    DEALLOCATE PREPARE ensure_partitions_statement;
    CALL proc_partitions_debug(CONCAT('Table ', p_table, ': ', p_missing, ' partitions added up to ', p_last_day));
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS proc_drop_old_partitions
-- GO
CREATE PROCEDURE proc_drop_old_partitions(IN p_table VARCHAR(64), IN p_keep_from DATE, INOUT p_dropped INT,
                                          INOUT p_longest_ms BIGINT)
proc: BEGIN
  -- Drops the day partitions that lie wholly before p_keep_from, one statement each so that the
  -- longest single drop can be reported. The last partition always stays: a partitioned table needs one.
  DECLARE v_names MEDIUMTEXT DEFAULT NULL;
  DECLARE v_name VARCHAR(64);
  DECLARE v_started DATETIME(6);
  DECLARE v_ms BIGINT;
  IF p_table IS NULL OR p_table NOT REGEXP '^[A-Za-z0-9_$]{1,64}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'proc_drop_old_partitions: not a plain table name';
  END IF;
  SET v_names = (SELECT GROUP_CONCAT(p.PARTITION_NAME ORDER BY p.PARTITION_ORDINAL_POSITION SEPARATOR ',')
                 FROM information_schema.PARTITIONS p
                 WHERE p.TABLE_SCHEMA = DATABASE() AND p.TABLE_NAME = p_table AND p.PARTITION_METHOD = 'RANGE'
                   AND p.PARTITION_DESCRIPTION REGEXP '^[0-9]{1,18}$'
                   AND CAST(p.PARTITION_DESCRIPTION AS SIGNED) <= TO_DAYS(p_keep_from)
                   AND p.PARTITION_ORDINAL_POSITION < (SELECT MAX(q.PARTITION_ORDINAL_POSITION)
                                                        FROM information_schema.PARTITIONS q
                                                        WHERE q.TABLE_SCHEMA = DATABASE() AND q.TABLE_NAME = p_table));
  WHILE v_names IS NOT NULL AND v_names <> '' DO
    SET v_name = SUBSTRING_INDEX(v_names, ',', 1);
    SET v_names = IF(LOCATE(',', v_names) > 0, SUBSTRING(v_names, LOCATE(',', v_names) + 1), '');
    IF v_name REGEXP '^[A-Za-z0-9_$]{1,64}$' THEN
      SET v_started = SYSDATE(6);
      SET @drop_partition_sql = CONCAT('ALTER TABLE `', p_table, '` DROP PARTITION `', v_name, '`');
      PREPARE drop_partition_statement FROM @drop_partition_sql;
      EXECUTE drop_partition_statement;
      DEALLOCATE PREPARE drop_partition_statement;
      SET v_ms = TIMESTAMPDIFF(MICROSECOND, v_started, SYSDATE(6)) DIV 1000;
      SET p_dropped = p_dropped + 1;
      SET p_longest_ms = GREATEST(p_longest_ms, v_ms);
    END IF;
  END WHILE;
END
-- GO
DROP PROCEDURE IF EXISTS proc_on_partitions_check_on_start
-- GO
CREATE PROCEDURE proc_on_partitions_check_on_start(IN p_now_text VARCHAR(64), IN p_server_pid INT UNSIGNED,
                                                   IN p_report_only BOOL)
proc: BEGIN
  -- Answers one row: TRUE when every registered event table has its partitions up to the extra days
  -- ahead (made now unless p_report_only), FALSE when they could not be made (the reason is in the
  -- debug table). A missing tablespace is passed on so that the server can name the damaged table.
  DECLARE v_done INT DEFAULT 0;
  DECLARE v_table VARCHAR(64);
  DECLARE v_column VARCHAR(64);
  DECLARE v_missing INT DEFAULT 0;
  DECLARE v_total INT DEFAULT 0;
  DECLARE v_last_day DATE DEFAULT UTC_DATE() + INTERVAL fnGetSettings_NumOfExtraPartitions() DAY;
  DECLARE v_tables CURSOR FOR SELECT table_name, partition_column FROM partitioned_tables WHERE kind = 0
                              ORDER BY table_name;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = 1;
  DECLARE EXIT HANDLER FOR 1812
  BEGIN
    DO RELEASE_LOCK(fn_partitions_lock_name());
    RESIGNAL;
  END;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    GET DIAGNOSTICS CONDITION 1 @check_errno = MYSQL_ERRNO, @check_text = MESSAGE_TEXT;
    DO RELEASE_LOCK(fn_partitions_lock_name());
    CALL proc_partitions_debug(CONCAT('Partition check failed: error ', IFNULL(@check_errno, 0), ': ',
                                      IFNULL(@check_text, '')));
    SELECT FALSE AS success;
  END;
  IF IFNULL(GET_LOCK(fn_partitions_lock_name(), 30), 0) = 0 THEN
    CALL proc_partitions_debug('Partition check not run: another partition maintenance is running');
    SELECT FALSE AS success;
    LEAVE proc;
  END IF;
  OPEN v_tables;
  tables_loop: LOOP
    FETCH v_tables INTO v_table, v_column;
    IF v_done = 1 THEN
      LEAVE tables_loop;
    END IF;
    CALL proc_ensure_partitions(v_table, v_column, v_last_day, NOT IFNULL(p_report_only, FALSE), v_missing);
    SET v_total = v_total + v_missing;
  END LOOP;
  CLOSE v_tables;
  DO RELEASE_LOCK(fn_partitions_lock_name());
  CALL proc_partitions_debug(CONCAT('Partition check at ', IFNULL(p_now_text, ''), ' by process ',
                                    IFNULL(p_server_pid, 0), ': ', v_total,
                                    IF(IFNULL(p_report_only, FALSE), ' partitions missing', ' partitions added')));
  SELECT IF(IFNULL(p_report_only, FALSE), v_total = 0, TRUE) AS success;
END
-- GO
DROP PROCEDURE IF EXISTS proc_insert_new_purge
-- GO
CREATE PROCEDURE proc_insert_new_purge(IN p_start DATETIME, INOUT p_purge_id INT)
BEGIN
  INSERT INTO purge_stats (start_time, status, status_time, status_text)
  VALUES (IFNULL(p_start, UTC_TIMESTAMP()), 1, UTC_TIMESTAMP(), 'Started');
  SET p_purge_id = LAST_INSERT_ID();
END
-- GO
DROP PROCEDURE IF EXISTS proc_rotate_event_partitions
-- GO
CREATE PROCEDURE proc_rotate_event_partitions(IN p_now_text VARCHAR(64), IN p_server_pid INT UNSIGNED,
                                              IN p_settings_changed BOOL, IN p_purge_id INT,
                                              OUT p_result INT, OUT p_single_partition_duration BIGINT)
proc: BEGIN
  -- Drops the day partitions older than each table's storage period and adds the days ahead.
  -- p_result: 0 done, 2 another rotation holds the partitions, 1 failed (the reason is in the debug
  -- table and in the purge's status). p_single_partition_duration: the longest drop of one partition
  -- in milliseconds, 0 when nothing was dropped. A table whose period is not stored keeps its data.
  DECLARE v_done INT DEFAULT 0;
  DECLARE v_table VARCHAR(64);
  DECLARE v_column VARCHAR(64);
  DECLARE v_category TINYINT;
  DECLARE v_days INT;
  DECLARE v_missing INT DEFAULT 0;
  DECLARE v_dropped INT DEFAULT 0;
  DECLARE v_longest BIGINT DEFAULT 0;
  DECLARE v_last_day DATE DEFAULT UTC_DATE() + INTERVAL fnGetSettings_NumOfExtraPartitions() DAY;
  DECLARE v_tables CURSOR FOR SELECT table_name, partition_column, storage_category FROM partitioned_tables
                              ORDER BY table_name;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = 1;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    GET DIAGNOSTICS CONDITION 1 @rotate_errno = MYSQL_ERRNO, @rotate_text = MESSAGE_TEXT;
    IF IS_USED_LOCK(fn_partitions_lock_name()) = CONNECTION_ID() THEN
      DO RELEASE_LOCK(fn_partitions_lock_name());
    END IF;
    SET p_result = 1;
    CALL proc_partitions_debug(CONCAT('Partition rotation failed: error ', IFNULL(@rotate_errno, 0), ': ',
                                      IFNULL(@rotate_text, '')));
    UPDATE purge_stats SET end_time = UTC_TIMESTAMP(), status = 3, status_time = UTC_TIMESTAMP(),
                           status_text = LEFT(CONCAT('Failed: ', IFNULL(@rotate_text, '')), 1024)
    WHERE purge_id = p_purge_id;
  END;
  SET p_result = 1;
  SET p_single_partition_duration = 0;
  IF IFNULL(GET_LOCK(fn_partitions_lock_name(), 0), 0) = 0 THEN
    UPDATE purge_stats SET end_time = UTC_TIMESTAMP(), status = 2, status_time = UTC_TIMESTAMP(),
                           status_text = 'Another purge is running'
    WHERE purge_id = p_purge_id;
    SET p_result = 2;
    LEAVE proc;
  END IF;
  UPDATE purge_stats SET status = 1, status_time = UTC_TIMESTAMP(), status_text = 'Running',
                         server_pid = p_server_pid
  WHERE purge_id = p_purge_id;
  OPEN v_tables;
  tables_loop: LOOP
    FETCH v_tables INTO v_table, v_column, v_category;
    IF v_done = 1 THEN
      LEAVE tables_loop;
    END IF;
    CALL proc_ensure_partitions(v_table, v_column, v_last_day, TRUE, v_missing);
    SET v_days = fnGetSettings_StorageDays(v_category);
    IF v_days IS NOT NULL AND v_days > 0 THEN
      CALL proc_drop_old_partitions(v_table, UTC_DATE() - INTERVAL (v_days - 1) DAY, v_dropped, v_longest);
    END IF;
  END LOOP;
  CLOSE v_tables;
  DO RELEASE_LOCK(fn_partitions_lock_name());
  -- The boundary is the first day the events and processes keep: older process records may go.
  SET v_days = fnGetSettings_StorageDays(1);
  UPDATE purge_stats SET end_time = UTC_TIMESTAMP(), status = 0, status_time = UTC_TIMESTAMP(),
                         status_text = CONCAT('Dropped ', v_dropped, ' partitions'),
                         boundary_time = IF(v_days IS NOT NULL AND v_days > 0,
                                            CAST(UTC_DATE() - INTERVAL (v_days - 1) DAY AS DATETIME), NULL)
  WHERE purge_id = p_purge_id;
  CALL proc_partitions_debug(CONCAT('Partition rotation at ', IFNULL(p_now_text, ''), ' by process ',
                                    IFNULL(p_server_pid, 0), IF(IFNULL(p_settings_changed, FALSE),
                                    ' after a change of the storage days', ''), ': ', v_dropped,
                                    ' partitions dropped'));
  SET p_single_partition_duration = v_longest;
  SET p_result = 0;
END
-- GO
DROP PROCEDURE IF EXISTS proc_fix_purge_status_table
-- GO
CREATE PROCEDURE proc_fix_purge_status_table()
BEGIN
  -- A run still marked running while nobody holds the partitions was cut short by a stop.
  IF IS_USED_LOCK(fn_partitions_lock_name()) IS NULL THEN
    UPDATE purge_stats SET status = 4, end_time = IFNULL(end_time, status_time), status_time = UTC_TIMESTAMP(),
                           status_text = 'Interrupted'
    WHERE status = 1;
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS proc_purge_processes
-- GO
CREATE PROCEDURE proc_purge_processes(IN p_before DATETIME, INOUT p_batch BIGINT)
proc: BEGIN
  -- Deletes at most p_batch process records older than p_before from the registered tables, in
  -- registration order, and answers the number deleted in p_batch.
  DECLARE v_done INT DEFAULT 0;
  DECLARE v_table VARCHAR(64);
  DECLARE v_column VARCHAR(64);
  DECLARE v_removed BIGINT DEFAULT 0;
  DECLARE v_tables CURSOR FOR SELECT table_name, time_column FROM purged_process_tables ORDER BY table_name;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = 1;
  IF p_before IS NULL OR p_batch IS NULL OR p_batch <= 0 THEN
    SET p_batch = 0;
    LEAVE proc;
  END IF;
  SET @purge_processes_before = p_before;
  OPEN v_tables;
  tables_loop: LOOP
    FETCH v_tables INTO v_table, v_column;
    IF v_done = 1 OR v_removed >= p_batch THEN
      LEAVE tables_loop;
    END IF;
    IF v_table REGEXP '^[A-Za-z0-9_$]{1,64}$' AND v_column REGEXP '^[A-Za-z0-9_$]{1,64}$' THEN
      SET @purge_processes_sql = CONCAT('DELETE FROM `', v_table, '` WHERE `', v_column, '` < ? ORDER BY `', v_column,
                                        '` LIMIT ', p_batch - v_removed);
      PREPARE purge_processes_statement FROM @purge_processes_sql;
      EXECUTE purge_processes_statement USING @purge_processes_before;
      SET v_removed = v_removed + ROW_COUNT();
      DEALLOCATE PREPARE purge_processes_statement;
    END IF;
  END LOOP;
  CLOSE v_tables;
  SET p_batch = v_removed;
END
-- GO
DROP PROCEDURE IF EXISTS proc_optimize_table
-- GO
CREATE PROCEDURE proc_optimize_table(IN p_table VARCHAR(64))
proc: BEGIN
  -- Rebuilds one base table of this database and answers the server's rows (table, operation,
  -- message type, message text); a name that is no such table gets one error row instead.
  DECLARE v_exists INT DEFAULT 0;
  IF p_table IS NOT NULL AND p_table REGEXP '^[A-Za-z0-9_$]{1,64}$' THEN
    SET v_exists = (SELECT COUNT(*) FROM information_schema.TABLES
                    WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = p_table AND TABLE_TYPE = 'BASE TABLE');
  END IF;
  IF v_exists = 0 THEN
    SELECT CONCAT(IFNULL(DATABASE(), ''), '.', IFNULL(p_table, '')) AS `Table`, 'optimize' AS Op,
           'Error' AS Msg_type, 'No such table in this database' AS Msg_text;
    LEAVE proc;
  END IF;
  SET @optimize_table_sql = CONCAT('OPTIMIZE TABLE `', p_table, '`');
  PREPARE optimize_table_statement FROM @optimize_table_sql;
  EXECUTE optimize_table_statement;
  DEALLOCATE PREPARE optimize_table_statement;
  UPDATE table_optimization SET last_optimized = UTC_TIMESTAMP() WHERE table_name = p_table;
END
-- GO
DROP PROCEDURE IF EXISTS proc_regenerate_database_id
-- GO
CREATE PROCEDURE proc_regenerate_database_id()
BEGIN
  CALL set_in_config('databaseId', UUID());
END
-- GO
DROP PROCEDURE IF EXISTS proc_kill_query_by_pid
-- GO
CREATE PROCEDURE proc_kill_query_by_pid(IN p_pid INT)
BEGIN
  -- Only a session working in this database is touched; the query stops, the session stays.
  IF p_pid IS NOT NULL AND EXISTS (SELECT 1 FROM information_schema.PROCESSLIST WHERE ID = p_pid AND DB = DATABASE()) THEN
    SET @kill_query_sql = CONCAT('KILL QUERY ', p_pid);
    PREPARE kill_query_statement FROM @kill_query_sql;
    EXECUTE kill_query_statement;
    DEALLOCATE PREPARE kill_query_statement;
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS proc_test_db_lock
-- GO
CREATE PROCEDURE proc_test_db_lock(IN p_name VARCHAR(64), INOUT p_locked BOOL)
BEGIN
  -- Whether some session holds the named lock; the lock is not taken. "purge" names this database's lock
  -- of the partition maintenance, which a running purge holds.
  SET p_locked = IS_USED_LOCK(IF(p_name = 'purge', fn_partitions_lock_name(), p_name)) IS NOT NULL;
END
