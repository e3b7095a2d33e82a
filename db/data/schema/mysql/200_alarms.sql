-- Detections: the rows the alarms writer stores, one per detection of any kind. The kind columns a
-- kind does not use stay NULL or 0. A detection's uuid is indexed, not unique: an agent may send the
-- same detection again, and the writer stores it all the same.
CREATE TABLE IF NOT EXISTS alarms (
  id INT NOT NULL AUTO_INCREMENT,
  created DATETIME(3) NOT NULL,
  group_id INT NULL,
  uuid BINARY(16) NULL,
  rule_uuid BINARY(16) NULL,
  rule_cloud_uuid BINARY(16) NULL,
  rule_definition_uuid BINARY(16) NULL,
  alarm_type INT NOT NULL DEFAULT 0,
  category INT NOT NULL DEFAULT 0,
  alarm_time DATETIME NULL,
  severity INT NOT NULL DEFAULT 0,
  module_id BIGINT NOT NULL DEFAULT 0,
  process_id BIGINT NOT NULL DEFAULT 0,
  process_uuid BINARY(16) NULL,
  client_id INT NOT NULL DEFAULT 0,
  reported TINYINT(1) NOT NULL DEFAULT 0,
  origin INT NOT NULL DEFAULT 0,
  resolved TINYINT(1) NOT NULL DEFAULT 0,
  status INT NOT NULL DEFAULT 0,
  rule_id INT NOT NULL DEFAULT 0,
  family_id INT NOT NULL DEFAULT 0,
  event_id BIGINT NOT NULL DEFAULT 0,
  detection_code BIGINT NULL,
  threat_name VARCHAR(256) NULL,
  object_uri VARCHAR(2048) NULL,
  target_process_id BIGINT NOT NULL DEFAULT -1,
  target_process_uuid BINARY(16) NULL,
  has_target TINYINT(1) NOT NULL DEFAULT 0,
  trigger_point INT NOT NULL DEFAULT 0,
  action INT NOT NULL DEFAULT 0,
  action_deferred TINYINT(1) NOT NULL DEFAULT 0,
  protocol INT NULL,
  firewall_flags INT UNSIGNED NULL,
  source_address VARCHAR(64) NULL,
  source_port INT NULL,
  destination_address VARCHAR(64) NULL,
  destination_port INT NULL,
  url VARCHAR(2048) NULL,
  referer VARCHAR(2048) NULL,
  source_mac BIGINT UNSIGNED NULL,
  destination_mac BIGINT UNSIGNED NULL,
  arp_mac BIGINT UNSIGNED NULL,
  arp_flag TINYINT(1) NULL,
  scanner_id BIGINT UNSIGNED NULL,
  sha1 BINARY(20) NULL,
  sha256 BINARY(32) NULL,
  flags INT NOT NULL DEFAULT 0,
  optional_value INT NULL,
  scanner_object_type INT NULL,
  rule_name VARCHAR(1024) NULL,
  reserved INT NOT NULL DEFAULT 0,
  reserved_flag TINYINT(1) NOT NULL DEFAULT 0,
  reputation INT UNSIGNED NULL,
  cloud_status INT UNSIGNED NULL,
  volume BIGINT UNSIGNED NULL,
  sign_type INT NULL,
  signer_name VARCHAR(1024) NULL,
  PRIMARY KEY (id),
  KEY alarms_uuid (uuid),
  KEY alarms_process_rule (process_id, rule_id),
  KEY alarms_event_rule (event_id, rule_id),
  -- The flood counters of every upload that makes detections count one kind (on one computer or
  -- everywhere) or one rule on one computer since a time: each reads only the rows it counts.
  KEY alarms_flood_kind (alarm_type, family_id, client_id, alarm_time),
  KEY alarms_flood_kind_everywhere (alarm_type, family_id, alarm_time),
  KEY alarms_flood_rule (rule_id, client_id, alarm_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Counts of stored detections per 15-minute bucket, counted from the configuration value
-- alarms_timeline_start (bucket 1 is the first quarter hour): rule detections apart from the others.
CREATE TABLE IF NOT EXISTS alarms_timeline (
  bucket INT NOT NULL,
  rule_alarms INT NOT NULL DEFAULT 0,
  other_alarms INT NOT NULL DEFAULT 0,
  PRIMARY KEY (bucket)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The cloud identities of the rules that raised detections: the rule and its definition.
CREATE TABLE IF NOT EXISTS alarm_rule_uuids (
  alarm_id INT NOT NULL,
  rule_uuid BINARY(16) NULL,
  rule_definition_uuid BINARY(16) NULL,
  PRIMARY KEY (alarm_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
