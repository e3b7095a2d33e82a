SELECT 'learning_mode.sql:' AS section
-- GO
-- The groups a learning period watches, for databases made before learning mode kept them.
CREATE TABLE IF NOT EXISTS learning_mode_computers (
  group_id INT NOT NULL,
  PRIMARY KEY (group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS auto_filtered_processes (
  processId BIGINT NOT NULL,
  PRIMARY KEY (processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
