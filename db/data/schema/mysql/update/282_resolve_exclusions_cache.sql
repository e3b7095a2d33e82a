SELECT 'resolve_exclusions_cache.sql:' AS section
-- GO
-- The resolve-exclusions tasks' detections cache, for databases made before the tasks kept one.
CREATE TABLE IF NOT EXISTS resolve_exclusions_task_alarms (
  task_id INT NOT NULL,
  rule_id INT NOT NULL,
  alarm_id INT NOT NULL,
  rule_flag TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (task_id, rule_id, alarm_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
ALTER TABLE alarms ADD COLUMN IF NOT EXISTS resolve_task_id INT NULL
