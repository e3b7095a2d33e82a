SELECT 'nimbra_rules.sql:' AS section
-- GO
-- The cloud identities of cloud-owned rules and exclusions, for databases made before the server kept them.
CREATE TABLE IF NOT EXISTS nimbra_rules (
  rule_id INT NOT NULL,
  definition_uuid BINARY(16) NOT NULL,
  rule_uuid BINARY(16) NOT NULL,
  PRIMARY KEY (rule_id),
  KEY ix_nimbra_rules_rule_uuid (rule_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS nimbra_exclusions (
  exclusion_id INT NOT NULL,
  exclusion_uuid BINARY(16) NOT NULL,
  PRIMARY KEY (exclusion_id),
  KEY ix_nimbra_exclusions_uuid (exclusion_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
