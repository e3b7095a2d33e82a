SELECT 'alarms.sql:' AS section
-- GO
-- Detections, for databases made before the writer's columns: the table may exist with only the
-- columns other features read.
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
  ADD COLUMN IF NOT EXISTS rule_cloud_uuid BINARY(16) NULL,
  ADD COLUMN IF NOT EXISTS rule_definition_uuid BINARY(16) NULL,
  ADD COLUMN IF NOT EXISTS alarm_type INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS category INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS alarm_time DATETIME NULL,
  ADD COLUMN IF NOT EXISTS severity INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS module_id BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS process_id BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS process_uuid BINARY(16) NULL,
  ADD COLUMN IF NOT EXISTS client_id INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS reported TINYINT(1) NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS origin INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS resolved TINYINT(1) NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS status INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS rule_id INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS family_id INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS event_id BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS detection_code BIGINT NULL,
  ADD COLUMN IF NOT EXISTS threat_name VARCHAR(256) NULL,
  ADD COLUMN IF NOT EXISTS object_uri VARCHAR(2048) NULL,
  ADD COLUMN IF NOT EXISTS target_process_id BIGINT NOT NULL DEFAULT -1,
  ADD COLUMN IF NOT EXISTS target_process_uuid BINARY(16) NULL,
  ADD COLUMN IF NOT EXISTS has_target TINYINT(1) NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS trigger_point INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS action INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS action_deferred TINYINT(1) NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS protocol INT NULL,
  ADD COLUMN IF NOT EXISTS firewall_flags INT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS source_address VARCHAR(64) NULL,
  ADD COLUMN IF NOT EXISTS source_port INT NULL,
  ADD COLUMN IF NOT EXISTS destination_address VARCHAR(64) NULL,
  ADD COLUMN IF NOT EXISTS destination_port INT NULL,
  ADD COLUMN IF NOT EXISTS url VARCHAR(2048) NULL,
  ADD COLUMN IF NOT EXISTS referer VARCHAR(2048) NULL,
  ADD COLUMN IF NOT EXISTS source_mac BIGINT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS destination_mac BIGINT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS arp_mac BIGINT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS arp_flag TINYINT(1) NULL,
  ADD COLUMN IF NOT EXISTS scanner_id BIGINT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS sha1 BINARY(20) NULL,
  ADD COLUMN IF NOT EXISTS sha256 BINARY(32) NULL,
  ADD COLUMN IF NOT EXISTS flags INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS optional_value INT NULL,
  ADD COLUMN IF NOT EXISTS scanner_object_type INT NULL,
  ADD COLUMN IF NOT EXISTS rule_name VARCHAR(1024) NULL,
  ADD COLUMN IF NOT EXISTS reserved INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS reserved_flag TINYINT(1) NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS reputation INT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS cloud_status INT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS volume BIGINT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS sign_type INT NULL,
  ADD COLUMN IF NOT EXISTS signer_name VARCHAR(1024) NULL
-- GO
CREATE INDEX IF NOT EXISTS alarms_uuid ON alarms (uuid)
-- GO
CREATE INDEX IF NOT EXISTS alarms_process_rule ON alarms (process_id, rule_id)
-- GO
CREATE INDEX IF NOT EXISTS alarms_event_rule ON alarms (event_id, rule_id)
-- GO
-- Counts of stored detections per 15-minute bucket, counted from the configuration value
-- alarms_timeline_start (bucket 1 is the first quarter hour): rule detections apart from the others.
CREATE TABLE IF NOT EXISTS alarms_timeline (
  bucket INT NOT NULL,
  rule_alarms INT NOT NULL DEFAULT 0,
  other_alarms INT NOT NULL DEFAULT 0,
  PRIMARY KEY (bucket)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The cloud identities of the rules that raised detections: the rule and its definition.
CREATE TABLE IF NOT EXISTS alarm_rule_uuids (
  alarm_id INT NOT NULL,
  rule_uuid BINARY(16) NULL,
  rule_definition_uuid BINARY(16) NULL,
  PRIMARY KEY (alarm_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
DROP PROCEDURE IF EXISTS insert_generic_alarm_get_id
-- GO
-- Stores one detection of any kind and answers its id and whether it was stored resolved (a
-- detection the console muted before it arrived). A rule detection takes its rule's UUID. A detection
-- that arrives from an agent (origin 0) is seen by every console user at once; one that a background
-- task finds (origin: the task's id) stays private to the task until the console marks it global.
CREATE PROCEDURE insert_generic_alarm_get_id(
  IN p_alarm_type INT,
  IN p_category INT,
  IN p_alarm_time DATETIME,
  IN p_severity INT,
  IN p_module_id BIGINT,
  IN p_process_id BIGINT,
  IN p_process_uuid BINARY(16),
  IN p_uuid BINARY(16),
  IN p_client_id INT,
  IN p_reported TINYINT(1),
  IN p_origin INT,
  IN p_resolved TINYINT(1),
  IN p_status INT,
  IN p_rule_id INT,
  IN p_family_id INT,
  IN p_event_id BIGINT,
  IN p_detection_code BIGINT,
  IN p_threat_name VARCHAR(256) CHARACTER SET utf8mb4,
  IN p_object_uri VARCHAR(2048) CHARACTER SET utf8mb4,
  IN p_target_process_id BIGINT,
  IN p_target_process_uuid BINARY(16),
  IN p_has_target TINYINT(1),
  IN p_trigger_point INT,
  IN p_action INT,
  IN p_action_deferred TINYINT(1),
  IN p_protocol INT,
  IN p_firewall_flags INT UNSIGNED,
  IN p_source_address VARCHAR(64) CHARACTER SET utf8mb4,
  IN p_source_port INT,
  IN p_destination_address VARCHAR(64) CHARACTER SET utf8mb4,
  IN p_destination_port INT,
  IN p_url VARCHAR(2048) CHARACTER SET utf8mb4,
  IN p_referer VARCHAR(2048) CHARACTER SET utf8mb4,
  IN p_source_mac BIGINT UNSIGNED,
  IN p_destination_mac BIGINT UNSIGNED,
  IN p_arp_mac BIGINT UNSIGNED,
  IN p_arp_flag TINYINT(1),
  IN p_scanner_id BIGINT UNSIGNED,
  IN p_sha1 BINARY(20),
  IN p_sha256 BINARY(32),
  IN p_flags INT,
  IN p_optional_value INT,
  IN p_scanner_object_type INT,
  IN p_rule_name VARCHAR(1024) CHARACTER SET utf8mb4,
  IN p_reserved INT,
  IN p_reserved_flag TINYINT(1))
BEGIN
  INSERT INTO alarms (created, rule_uuid, alarm_type, category, alarm_time, severity, module_id, process_id, process_uuid, uuid, client_id, reported, origin, resolved, status, rule_id, family_id, event_id, detection_code, threat_name, object_uri, target_process_id, target_process_uuid, has_target, trigger_point, action, action_deferred, protocol, firewall_flags, source_address, source_port, destination_address, destination_port, url, referer, source_mac, destination_mac, arp_mac, arp_flag, scanner_id, sha1, sha256, flags, optional_value, scanner_object_type, rule_name, reserved, reserved_flag, is_global)
  VALUES (UTC_TIMESTAMP(3), IF(p_alarm_type = 1 AND p_rule_id > 0, (SELECT guid FROM rules WHERE id = p_rule_id), NULL),
          p_alarm_type, p_category, p_alarm_time, p_severity, p_module_id, p_process_id, p_process_uuid, p_uuid, p_client_id, p_reported, p_origin, p_resolved, p_status, p_rule_id, p_family_id, p_event_id, p_detection_code, p_threat_name, p_object_uri, p_target_process_id, p_target_process_uuid, p_has_target, p_trigger_point, p_action, p_action_deferred, p_protocol, p_firewall_flags, p_source_address, p_source_port, p_destination_address, p_destination_port, p_url, p_referer, p_source_mac, p_destination_mac, p_arp_mac, p_arp_flag, p_scanner_id, p_sha1, p_sha256, p_flags, p_optional_value, p_scanner_object_type, p_rule_name, p_reserved, p_reserved_flag, p_origin = 0);
  SELECT LAST_INSERT_ID() AS id, p_resolved AS resolved;
END
-- GO
DROP PROCEDURE IF EXISTS insert_alarm_rule_uuid
-- GO
-- Records the cloud rule of a detection, beside the detection too, where the detection streams read it.
CREATE PROCEDURE insert_alarm_rule_uuid(IN p_alarm_id INT, IN p_rule_uuid BINARY(16), IN p_definition_uuid BINARY(16))
BEGIN
  INSERT INTO alarm_rule_uuids (alarm_id, rule_uuid, rule_definition_uuid)
  VALUES (p_alarm_id, p_rule_uuid, p_definition_uuid)
  ON DUPLICATE KEY UPDATE rule_uuid = VALUES(rule_uuid), rule_definition_uuid = VALUES(rule_definition_uuid);
  UPDATE alarms SET rule_cloud_uuid = p_rule_uuid, rule_definition_uuid = p_definition_uuid WHERE id = p_alarm_id;
END
