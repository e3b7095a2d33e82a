-- Lines the update routines write while they run, kept for whoever investigates an upgrade.
CREATE TABLE IF NOT EXISTS debug_table (
  id BIGINT NOT NULL AUTO_INCREMENT,
  time DATETIME(3) NOT NULL,
  db_name VARCHAR(64) NULL,
  connection_id BIGINT NULL,
  category VARCHAR(64) NULL,
  message TEXT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- What a long migration is doing now: one row at most.
CREATE TABLE IF NOT EXISTS update_progress (
  id BIGINT NOT NULL AUTO_INCREMENT,
  progress VARCHAR(1024) NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
