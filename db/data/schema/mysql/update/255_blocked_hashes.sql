SELECT 'blocked_hashes.sql:' AS section
-- GO
-- The blocked executables, for databases made before them.
CREATE TABLE IF NOT EXISTS blocked_hashes (
  moduleId BIGINT NOT NULL,
  blocked TINYINT(1) NOT NULL DEFAULT 1,
  shouldClean TINYINT(1) NOT NULL DEFAULT 0,
  version INT NOT NULL,
  PRIMARY KEY (moduleId),
  KEY blocked_hashes_version (version)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
