-- The pending matches of sequence and threshold rules and what the periodic matchers keep between their
-- passes. Times of matches and ranges are 100 ns ticks since 1970 (UTC), spans and intervals seconds; an
-- aggregation hash is 20 bytes, all zero for a rule that aggregates on nothing.

-- One row per detection of a sequence step (match_kind 1) or a threshold hit (match_kind 2).
-- match_count is the sequence's target repetitions or the threshold's hit count; time_span its
-- maximum span or interval.
CREATE TABLE IF NOT EXISTS vqr_matches (
  id BIGINT NOT NULL AUTO_INCREMENT,
  match_kind INT NOT NULL,
  rule_id INT NOT NULL,
  alarm_id INT NOT NULL,
  match_time BIGINT NOT NULL,
  aggregate_hash BINARY(20) NULL,
  step_count INT NOT NULL DEFAULT 0,
  step_index INT NOT NULL DEFAULT 0,
  match_count INT NOT NULL DEFAULT 1,
  time_span INT NOT NULL DEFAULT 0,
  client_id INT NOT NULL,
  created DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY vqr_matches_kind (match_kind, rule_id),
  KEY vqr_matches_created (created)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Complete sequences counted so far per rule, aggregation and computer.
CREATE TABLE IF NOT EXISTS vqr_rule_match_counts (
  rule_id INT NOT NULL,
  aggregate_hash BINARY(20) NOT NULL,
  client_id INT NOT NULL,
  match_count INT NOT NULL DEFAULT 0,
  PRIMARY KEY (rule_id, aggregate_hash, client_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The alarms of counted sequences that wait for the repetition that takes the rule's actions.
CREATE TABLE IF NOT EXISTS vqr_rule_triggering_alarms (
  id BIGINT NOT NULL AUTO_INCREMENT,
  rule_id INT NOT NULL,
  aggregate_hash BINARY(20) NOT NULL,
  client_id INT NOT NULL,
  alarm_id INT NOT NULL,
  PRIMARY KEY (id),
  KEY vqr_rule_triggering_alarms_key (rule_id, aggregate_hash, client_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The incidents already reported for a rule's aggregation and the time range they cover (kind 2 for
-- threshold rules).
CREATE TABLE IF NOT EXISTS vqr_rule_eval_states (
  id BIGINT NOT NULL AUTO_INCREMENT,
  kind INT NOT NULL,
  rule_id INT NOT NULL,
  incident_id INT NOT NULL,
  aggregate_hash BINARY(20) NOT NULL,
  client_id INT NOT NULL,
  time_span INT NOT NULL,
  range_start BIGINT NOT NULL,
  range_end BIGINT NOT NULL,
  created DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY vqr_rule_eval_states_key (rule_id, aggregate_hash, client_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The largest match id a pass has looked at, per rule.
CREATE TABLE IF NOT EXISTS vqr_max_processed_ids (
  rule_id INT NOT NULL,
  max_match_id BIGINT NOT NULL,
  PRIMARY KEY (rule_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The minimum number of distinct values per alarm property (0 to 8) of a threshold rule; a property
-- without a row needs one.
CREATE TABLE IF NOT EXISTS vqr_rule_cardinality (
  rule_id INT NOT NULL,
  property_index INT NOT NULL,
  min_count INT NOT NULL,
  PRIMARY KEY (rule_id, property_index)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
