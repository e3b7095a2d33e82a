-- The groups (and computers) whose alarms a learning period turns into exclusions; none: all of them.
CREATE TABLE IF NOT EXISTS learning_mode_computers (
  group_id INT NOT NULL,
  PRIMARY KEY (group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Processes an automatic event filter was made for: later noisy-client statistics pass them over.
CREATE TABLE IF NOT EXISTS auto_filtered_processes (
  processId BIGINT NOT NULL,
  PRIMARY KEY (processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
