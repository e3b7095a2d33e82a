-- The one-time export of rules, exclusions and blocked executables to the cloud services: the cloud's answer
-- for each exported item (kind 0 blocked executables, 1 rules and exclusions; status 2 success, 3 skipped,
-- 4 failed, 0 unspecified), one row per item and kind, the last answer kept.
CREATE TABLE IF NOT EXISTS edr_export_status (
  sequence BIGINT UNSIGNED NOT NULL,
  kind INT NOT NULL,
  export_time DATETIME NOT NULL,
  status INT NOT NULL,
  message TEXT NOT NULL,
  PRIMARY KEY (kind, sequence)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Exclusions the export preparation generates (from module safe flags), exported with the real ones. Their
-- ids start far above those of real exclusions, so that the export numbers of the two never meet.
CREATE TABLE IF NOT EXISTS additional_exclusions_for_export (
  id INT NOT NULL AUTO_INCREMENT,
  guid BINARY(16) NULL,
  name VARCHAR(256) NOT NULL DEFAULT '',
  comment MEDIUMTEXT NULL,
  xml MEDIUMTEXT NOT NULL,
  enabled TINYINT(1) NOT NULL DEFAULT 1,
  access_group_id INT NULL,
  creator_uuid BINARY(16) NULL,
  created DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id)
) ENGINE=InnoDB AUTO_INCREMENT=1000000000 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
-- GO
CREATE TABLE IF NOT EXISTS additional_targets_for_export (
  exclusion_id INT NOT NULL,
  group_id INT NOT NULL,
  PRIMARY KEY (exclusion_id, group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS additional_exclusions_to_rule_for_export (
  exclusion_id INT NOT NULL,
  rule_family_id INT NOT NULL,
  PRIMARY KEY (exclusion_id, rule_family_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
