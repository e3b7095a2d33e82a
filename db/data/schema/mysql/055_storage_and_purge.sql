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
-- Tables the periodic optimisation rebuilds, with the time of their last rebuild.
CREATE TABLE IF NOT EXISTS table_optimization (
  table_name VARCHAR(64) NOT NULL,
  last_optimized DATETIME NULL,
  PRIMARY KEY (table_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
