-- Figures the delayed writers keep up to date in bulk: module statistics per computer and per group,
-- rule and exclusion hit counts, and the computers' status values.

-- One row per module and computer node or group node. Times are UTC; the counters add up over time.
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The dashboards' histograms of executables by their events per day, made from the computers' rows
-- above: per_executable 1 counts modules over all computers, 0 each module on each computer. Ten bins
-- of one width each, rewritten whole by the module events statistics update.
CREATE TABLE IF NOT EXISTS module_events_histograms (
  per_executable TINYINT(1) NOT NULL,
  bin INT NOT NULL,
  lower_bound BIGINT UNSIGNED NOT NULL,
  upper_bound BIGINT UNSIGNED NOT NULL,
  executables BIGINT UNSIGNED NOT NULL,
  PRIMARY KEY (per_executable, bin)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE rules ADD COLUMN IF NOT EXISTS hitCount BIGINT NOT NULL DEFAULT 0;
ALTER TABLE exclusions ADD COLUMN IF NOT EXISTS hitCount BIGINT NOT NULL DEFAULT 0;
ALTER TABLE exclusions ADD COLUMN IF NOT EXISTS disabledHitCount BIGINT NOT NULL DEFAULT 0;

-- Status figures reported about a computer; NULL until first set.
ALTER TABLE clients ADD COLUMN IF NOT EXISTS status_value BIGINT NULL;
ALTER TABLE clients ADD COLUMN IF NOT EXISTS status_number_1 INT NULL;
ALTER TABLE clients ADD COLUMN IF NOT EXISTS status_number_2 INT NULL;
ALTER TABLE clients ADD COLUMN IF NOT EXISTS status_number_3 INT NULL;
