SELECT 'delayed_writers.sql:' AS section
-- GO
-- The tables and columns of the delayed writers, for databases made before them.
CREATE TABLE IF NOT EXISTS modules_statistics (
  module_id BIGINT NOT NULL,
  group_id INT NOT NULL,
  first_registered DATETIME NOT NULL,
  first_seen DATETIME NULL,
  last_seen DATETIME NULL,
  first_process_id BIGINT NULL,
  tcp_connections BIGINT NOT NULL DEFAULT 0,
  outbound_bytes BIGINT NOT NULL DEFAULT 0,
  outbound_duration BIGINT NOT NULL DEFAULT 0,
  file_events BIGINT NOT NULL DEFAULT 0,
  registry_events BIGINT NOT NULL DEFAULT 0,
  starts_and_loads BIGINT NOT NULL DEFAULT 0,
  drop_events BIGINT NOT NULL DEFAULT 0,
  http_events BIGINT NOT NULL DEFAULT 0,
  dns_events BIGINT NOT NULL DEFAULT 0,
  all_events BIGINT NOT NULL DEFAULT 0,
  seen_count INT NOT NULL DEFAULT 0,
  executed_count INT NOT NULL DEFAULT 0,
  sign_type INT NULL,
  latest_event DATETIME NULL,
  PRIMARY KEY (module_id, group_id),
  KEY modules_statistics_group (group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS module_events_histograms (
  per_executable TINYINT(1) NOT NULL,
  bin INT NOT NULL,
  lower_bound BIGINT UNSIGNED NOT NULL,
  upper_bound BIGINT UNSIGNED NOT NULL,
  executables BIGINT UNSIGNED NOT NULL,
  PRIMARY KEY (per_executable, bin)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
ALTER TABLE rules ADD COLUMN IF NOT EXISTS hitCount BIGINT NOT NULL DEFAULT 0
-- GO
ALTER TABLE exclusions ADD COLUMN IF NOT EXISTS hitCount BIGINT NOT NULL DEFAULT 0
-- GO
ALTER TABLE exclusions ADD COLUMN IF NOT EXISTS disabledHitCount BIGINT NOT NULL DEFAULT 0
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS status_value BIGINT NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS status_number_1 INT NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS status_number_2 INT NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS status_number_3 INT NULL
