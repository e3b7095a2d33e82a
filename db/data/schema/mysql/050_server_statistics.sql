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
