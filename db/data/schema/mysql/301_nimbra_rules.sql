-- The cloud identities of the rules and exclusions that the cloud rule service owns, in installations whose
-- rules live in the cloud: the rows themselves are ordinary rules and exclusions, found again by these UUIDs.
CREATE TABLE IF NOT EXISTS nimbra_rules (
  rule_id INT NOT NULL,
  definition_uuid BINARY(16) NOT NULL,
  rule_uuid BINARY(16) NOT NULL,
  PRIMARY KEY (rule_id),
  KEY ix_nimbra_rules_rule_uuid (rule_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS nimbra_exclusions (
  exclusion_id INT NOT NULL,
  exclusion_uuid BINARY(16) NOT NULL,
  PRIMARY KEY (exclusion_id),
  KEY ix_nimbra_exclusions_uuid (exclusion_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
