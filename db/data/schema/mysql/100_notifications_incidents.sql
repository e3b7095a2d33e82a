-- Notifications for the administrators of the web console. A row is written active (state 0) and moves
-- to a resolution; updated changes on every repeated report of the same condition.
CREATE TABLE IF NOT EXISTS notifications (
  id INT NOT NULL AUTO_INCREMENT,
  type INT NOT NULL,
  object_id BIGINT NOT NULL DEFAULT 0,
  secondary_object_id BIGINT NOT NULL DEFAULT 0,
  tertiary_object_id BIGINT NOT NULL DEFAULT 0,
  additional_info VARCHAR(256) NOT NULL DEFAULT '',
  description_id INT NOT NULL DEFAULT 0,
  state INT NOT NULL DEFAULT 0,
  expiration DATETIME NULL,
  created DATETIME(3) NOT NULL,
  updated DATETIME(3) NOT NULL,
  PRIMARY KEY (id),
  KEY notifications_type_state (type, state)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The texts of the notifications, one row per language; the English row (language 0) is the key.
CREATE TABLE IF NOT EXISTS notification_descriptions (
  id INT NOT NULL AUTO_INCREMENT,
  language INT NOT NULL,
  text VARCHAR(400) NOT NULL,
  PRIMARY KEY (id, language),
  KEY notification_descriptions_text (language, text(191))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Incidents: the columns the status changes and the automatic closing use. Other parts add columns of
-- their own after these, so the columns are placed after "created" wherever the table came from.
CREATE TABLE IF NOT EXISTS incidents (
  id INT NOT NULL AUTO_INCREMENT,
  created DATETIME(3) NOT NULL,
  name VARCHAR(512) NOT NULL DEFAULT '',
  status INT NOT NULL DEFAULT 0,
  status_reason INT NULL,
  investigated_by_staff TINYINT(1) NOT NULL DEFAULT 0,
  is_open TINYINT(1) NOT NULL DEFAULT 1,
  is_in_progress TINYINT(1) NOT NULL DEFAULT 0,
  auto_close_time DATETIME NULL,
  last_update DATETIME(3) NOT NULL DEFAULT '1970-01-01 00:00:01',
  PRIMARY KEY (id),
  KEY incidents_auto_close (status, auto_close_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Diagnostic tasks of rules: what a task collected stays until the periodic purge removes it.
CREATE TABLE IF NOT EXISTS diagnostic_tasks (
  id INT NOT NULL AUTO_INCREMENT,
  analysis_uuid BINARY(16) NULL,
  rule_id INT NULL,
  is_active TINYINT(1) NOT NULL DEFAULT 1,
  created DATETIME(3) NOT NULL,
  last_update DATETIME(3) NOT NULL,
  PRIMARY KEY (id),
  KEY diagnostic_tasks_last_update (last_update),
  KEY diagnostic_tasks_rule (rule_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS diagnostic_task_detections (
  id BIGINT NOT NULL AUTO_INCREMENT,
  task_id INT NOT NULL,
  detection_time DATETIME(3) NOT NULL,
  data MEDIUMTEXT NULL,
  PRIMARY KEY (id),
  KEY diagnostic_task_detections_task (task_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS diagnostic_task_reports (
  task_id INT NOT NULL,
  body MEDIUMTEXT NOT NULL,
  PRIMARY KEY (task_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
SELECT 'notifications_incidents.sql:' AS section
