-- The console synchronisation tables, for databases made before them.
-- The console's sandbox analysis states of files, one row per file hash.
CREATE TABLE IF NOT EXISTS dyvault_info (
  file_hash VARCHAR(64) NOT NULL,
  state INT NOT NULL,
  occurred DATETIME NULL,
  analyzed DATETIME NULL,
  score BIGINT NULL,
  analysis_key VARCHAR(128) NULL,
  PRIMARY KEY (file_hash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The console's mute decisions on detections, kept until they are applied to the alarms.
CREATE TABLE IF NOT EXISTS pending_detection_events (
  detection_uuid BINARY(16) NOT NULL,
  muted TINYINT NOT NULL,
  user_uuid BINARY(16) NOT NULL,
  PRIMARY KEY (detection_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Names of the console's users as the console last reported them.
CREATE TABLE IF NOT EXISTS console_user_names (
  user_uuid BINARY(16) NOT NULL,
  name VARCHAR(255) NOT NULL,
  PRIMARY KEY (user_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
ALTER TABLE console_user_names ADD COLUMN IF NOT EXISTS home_group BINARY(16) NULL AFTER name;
-- GO
ALTER TABLE console_user_names ADD COLUMN IF NOT EXISTS staff TINYINT(1) NULL AFTER home_group;
-- GO
-- The console's current alerts of computers, by their change sequence number.
CREATE TABLE IF NOT EXISTS console_alerts (
  id BIGINT NOT NULL,
  client_id INT NOT NULL,
  severity INT NOT NULL,
  occurred DATETIME NULL,
  problem INT NOT NULL,
  problem_detail INT NOT NULL,
  functionality_status INT NOT NULL,
  product INT NOT NULL,
  sub_product INT NOT NULL,
  PRIMARY KEY (id),
  KEY console_alerts_client (client_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
