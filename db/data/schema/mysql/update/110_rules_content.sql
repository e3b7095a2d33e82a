-- The rule, exclusion, tag and translation tables, for databases made before them.
-- Every version of a rule is a row of its own; the versions of one rule share family_id, the id of
-- its first version. status: 0 current, 1 replaced by a newer version, 2 removed, 3 owned by the cloud.
CREATE TABLE IF NOT EXISTS rules (
  id INT NOT NULL AUTO_INCREMENT,
  family_id INT NULL,
  guid BINARY(16) NULL,
  name VARCHAR(256) NOT NULL DEFAULT '',
  message VARCHAR(1024) NOT NULL DEFAULT '',
  category VARCHAR(255) NOT NULL DEFAULT '',
  severity_score INT NOT NULL DEFAULT 55,
  xml MEDIUMTEXT NOT NULL,
  valid INT NOT NULL DEFAULT 1,
  enabled TINYINT(1) NOT NULL DEFAULT 0,
  status INT NOT NULL DEFAULT 0,
  flags INT NOT NULL DEFAULT 0,
  os INT NOT NULL DEFAULT 3,
  creator_uuid BINARY(16) NULL,
  actions INT NOT NULL DEFAULT 0,
  users_actions BIGINT NULL,
  revision INT NOT NULL DEFAULT 0,
  build_number INT UNSIGNED NULL,
  access_group_id INT NULL,
  modified_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY ix_rules_guid (guid),
  KEY ix_rules_family (family_id),
  KEY ix_rules_revision (revision)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The rules a rule refers to, by guid, per version.
CREATE TABLE IF NOT EXISTS rule_references (
  rule_id INT NOT NULL,
  referenced_guid BINARY(16) NOT NULL,
  PRIMARY KEY (rule_id, referenced_guid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The MITRE ATT&CK technique names and the techniques each rule version names.
CREATE TABLE IF NOT EXISTS mitre_techniques (
  id VARCHAR(64) NOT NULL,
  name VARCHAR(512) NOT NULL DEFAULT '',
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS rule_mitre_techniques (
  rule_id INT NOT NULL,
  mitre_id VARCHAR(64) NOT NULL,
  PRIMARY KEY (rule_id, mitre_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Tags by name, and the objects (rules 5, exclusions 6, ...) that carry them.
CREATE TABLE IF NOT EXISTS tags (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_tags_name (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS object_tags (
  tag_id INT NOT NULL,
  object_id BIGINT NOT NULL,
  object_type INT NOT NULL,
  removed TINYINT NOT NULL DEFAULT 0,
  PRIMARY KEY (tag_id, object_id, object_type),
  KEY ix_object_tags_object (object_id, object_type)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The names of tags in the console's languages (language index 0 EN_US .. 5 ZH_CN).
CREATE TABLE IF NOT EXISTS tags_localization (
  tag_id INT NOT NULL,
  language INT NOT NULL,
  text VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (tag_id, language)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The translated texts of the built-in rules: part is the number of the text within the rule.
CREATE TABLE IF NOT EXISTS rule_localization (
  rule_guid BINARY(16) NOT NULL,
  part INT NOT NULL,
  language INT NOT NULL,
  text MEDIUMTEXT NOT NULL,
  PRIMARY KEY (rule_guid, part, language)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Message texts that other rows refer to by resource id, one row per language.
CREATE TABLE IF NOT EXISTS translation_resources (
  resource_id BIGINT NOT NULL,
  language TINYINT NOT NULL,
  text MEDIUMTEXT NOT NULL,
  PRIMARY KEY (resource_id, language)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Exclusions; state 1 marks a deleted one, which the built-in content never brings back. The built-in
-- ones are those without a creator.
CREATE TABLE IF NOT EXISTS exclusions (
  id INT NOT NULL AUTO_INCREMENT,
  guid BINARY(16) NULL,
  name VARCHAR(256) NOT NULL DEFAULT '',
  comment MEDIUMTEXT NULL,
  category VARCHAR(255) NOT NULL DEFAULT '',
  is_advanced TINYINT(1) NOT NULL DEFAULT 0,
  xml MEDIUMTEXT NOT NULL,
  enabled TINYINT(1) NOT NULL DEFAULT 1,
  state INT NOT NULL DEFAULT 0,
  creator_uuid BINARY(16) NULL,
  editor_uuid BINARY(16) NULL,
  value_b INT NOT NULL DEFAULT 1,
  value_c INT NOT NULL DEFAULT 0,
  version INT NOT NULL DEFAULT 0,
  modified_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY ix_exclusions_guid (guid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Exclusions bound to rule families, so that new versions of a rule keep them.
CREATE TABLE IF NOT EXISTS exclusions_to_rule (
  exclusion_id INT NOT NULL,
  rule_family_id INT NOT NULL,
  PRIMARY KEY (exclusion_id, rule_family_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The groups (and computers) a rule family or an exclusion applies to.
CREATE TABLE IF NOT EXISTS object_targets (
  object_type INT NOT NULL,
  object_id BIGINT NOT NULL,
  group_id INT NOT NULL,
  PRIMARY KEY (object_type, object_id, group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Rules tables made before the revision was indexed.
CREATE INDEX IF NOT EXISTS ix_rules_revision ON rules (revision);
