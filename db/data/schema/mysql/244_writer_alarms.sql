-- What the event store writer keeps beside the alarms of a batch: the risk-score increases that rule
-- actions made, the incident rules that reported a detection, and the sandbox submissions of modules.

-- One row per risk-score increase of a process for an alarm; action_flag is the action bit of the
-- increase (0x4000000 the process itself, 0x8000000 its parent).
CREATE TABLE IF NOT EXISTS alarm_risk_scores (
  id BIGINT NOT NULL AUTO_INCREMENT,
  alarm_id INT NOT NULL,
  process_id BIGINT NOT NULL,
  score_increase INT NOT NULL,
  action_flag INT NOT NULL,
  PRIMARY KEY (id),
  KEY alarm_risk_scores_alarm (alarm_id),
  KEY alarm_risk_scores_process (process_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The incident rules that reported a detection, each once.
CREATE TABLE IF NOT EXISTS detection_incident_rules (
  alarm_id INT NOT NULL,
  rule_id INT NOT NULL,
  PRIMARY KEY (alarm_id, rule_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Sandbox submissions by the 32-byte key of the submitted content, kept until they expire (UTC).
CREATE TABLE IF NOT EXISTS sandvault_submissions (
  hash_key BINARY(32) NOT NULL,
  expires DATETIME NOT NULL,
  PRIMARY KEY (hash_key),
  KEY sandvault_submissions_expires (expires)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- When a module was last sent to the sandbox (UTC); sandvaultState says how that went.
ALTER TABLE modules ADD COLUMN IF NOT EXISTS sandvaultSentOn DATETIME NULL;
