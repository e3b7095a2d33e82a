-- Webhook receivers. The event address is host (with an optional path) and port; the status address
-- is where the server introduces itself before the first event. The four progress columns hold the
-- last event of each stream already delivered and stay NULL until the webhook task first starts the
-- receiver at the newest events. Addresses compare byte for byte: a path is case-sensitive.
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
