-- The detections a resolve-exclusions task re-evaluates, per task and rule, with the rule's AND flag;
-- kept in the database so that a task stopped by a restart goes on with the rule it was at.
CREATE TABLE IF NOT EXISTS resolve_exclusions_task_alarms (
  task_id INT NOT NULL,
  rule_id INT NOT NULL,
  alarm_id INT NOT NULL,
  rule_flag TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (task_id, rule_id, alarm_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The resolve-exclusions task that resolved a detection, when one did.
ALTER TABLE alarms ADD COLUMN IF NOT EXISTS resolve_task_id INT NULL;
