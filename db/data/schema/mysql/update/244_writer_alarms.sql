SELECT 'writer_alarms.sql:' AS section
-- GO
-- The writer's alarm side tables, for databases made before them.
CREATE TABLE IF NOT EXISTS alarm_risk_scores (
  id BIGINT NOT NULL AUTO_INCREMENT,
  alarm_id INT NOT NULL,
  process_id BIGINT NOT NULL,
  score_increase INT NOT NULL,
  action_flag INT NOT NULL,
  PRIMARY KEY (id),
  KEY alarm_risk_scores_alarm (alarm_id),
  KEY alarm_risk_scores_process (process_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS detection_incident_rules (
  alarm_id INT NOT NULL,
  rule_id INT NOT NULL,
  PRIMARY KEY (alarm_id, rule_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS sandvault_submissions (
  hash_key BINARY(32) NOT NULL,
  expires DATETIME NOT NULL,
  PRIMARY KEY (hash_key),
  KEY sandvault_submissions_expires (expires)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
ALTER TABLE modules ADD COLUMN IF NOT EXISTS sandvaultSentOn DATETIME NULL
-- GO
DROP PROCEDURE IF EXISTS update_diagnostic_task
-- GO
CREATE PROCEDURE update_diagnostic_task(IN p_task_id INT, IN p_time DATETIME, IN p_limit INT, IN p_report MEDIUMTEXT)
BEGIN
  -- A task keeps at most p_limit reports; the task's last update follows every report it is sent.
  IF (SELECT COUNT(*) FROM diagnostic_task_detections WHERE task_id = p_task_id) < p_limit THEN
    INSERT INTO diagnostic_task_detections (task_id, detection_time, data)
    VALUES (p_task_id, COALESCE(p_time, UTC_TIMESTAMP(3)), p_report);
  END IF;
  UPDATE diagnostic_tasks SET last_update = UTC_TIMESTAMP(3) WHERE id = p_task_id;
END
-- GO
