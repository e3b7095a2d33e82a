SELECT 'webhooks.sql:' AS section
-- GO
-- The webhook receivers, for databases made before them.
CREATE TABLE IF NOT EXISTS webhooks (
  id INT NOT NULL AUTO_INCREMENT,
  address VARCHAR(512) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  port INT UNSIGNED NOT NULL,
  status_address VARCHAR(512) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  status_port INT UNSIGNED NOT NULL,
  webhook_id VARCHAR(256) NULL,
  last_incident_id INT NULL,
  last_alarm_id INT NULL,
  last_alarm_change_id BIGINT NULL,
  last_incident_change_id BIGINT NULL,
  fails_counter INT UNSIGNED NOT NULL DEFAULT 0,
  events_per_message INT UNSIGNED NULL,
  unavailable_since DATETIME NULL,
  enabled TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (id),
  UNIQUE KEY webhooks_address (address, port)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- What the webhook streams read of incidents and detections: the computer group of each, which
-- selects the company the receivers are told about, and the detection's identities. The update runs
-- after every creation script, so the columns join whatever the owners of these tables made.
CREATE TABLE IF NOT EXISTS alarms (
  id INT NOT NULL AUTO_INCREMENT,
  created DATETIME(3) NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
ALTER TABLE alarms
  ADD COLUMN IF NOT EXISTS group_id INT NULL,
  ADD COLUMN IF NOT EXISTS uuid BINARY(16) NULL,
  ADD COLUMN IF NOT EXISTS rule_uuid BINARY(16) NULL,
  ADD COLUMN IF NOT EXISTS rule_cloud_uuid BINARY(16) NULL
-- GO
CREATE TABLE IF NOT EXISTS incidents (
  id INT NOT NULL AUTO_INCREMENT,
  created DATETIME(3) NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS group_id INT NULL
-- GO
CREATE INDEX IF NOT EXISTS action_history_webhooks ON action_history (object_type, id)
