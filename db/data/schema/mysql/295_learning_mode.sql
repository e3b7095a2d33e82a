-- The groups (and computers) whose alarms a learning period turns into exclusions; none: all of them.
CREATE TABLE IF NOT EXISTS learning_mode_computers (
  group_id INT NOT NULL,
  PRIMARY KEY (group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
