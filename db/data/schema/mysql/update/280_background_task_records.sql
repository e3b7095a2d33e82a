SELECT 'background_task_records.sql:' AS section
-- GO
-- The options and progress of the users' background tasks, for databases made before tasks kept them.
ALTER TABLE background_tasks
  ADD COLUMN IF NOT EXISTS from_date DATETIME NULL,
  ADD COLUMN IF NOT EXISTS to_date DATETIME NULL,
  ADD COLUMN IF NOT EXISTS group_id INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS max_alarms INT UNSIGNED NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS global_alarms TINYINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS ignore_exclusions TINYINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS alarms_raised INT UNSIGNED NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS total_alarms INT UNSIGNED NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS first_object_id BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS current_object_id BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS last_object_id BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS step_index INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS flags INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS language_id INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS exclusion_id INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS current_rule_id BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS aux_counter INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS detections_cached INT NOT NULL DEFAULT 0
-- GO
-- The rules a rule-matching or resolve-exclusions task evaluates, in the order the task was given them.
CREATE TABLE IF NOT EXISTS background_task_rules (
  seq BIGINT NOT NULL AUTO_INCREMENT,
  task_id INT NOT NULL,
  rule_id INT NOT NULL,
  PRIMARY KEY (seq),
  KEY background_task_rules_task (task_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The computer groups whose stored events a search task may read.
CREATE TABLE IF NOT EXISTS search_task_access (
  task_id INT NOT NULL,
  group_id INT NOT NULL,
  PRIMARY KEY (task_id, group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
