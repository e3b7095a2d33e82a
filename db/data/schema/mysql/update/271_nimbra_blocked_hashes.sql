SELECT 'nimbra_blocked_hashes.sql:' AS section
-- GO
-- The cloud-owned blocked executables, for databases made before the server kept them apart.
CREATE TABLE IF NOT EXISTS nimbra_blocked_hashes (
  moduleId BIGINT NOT NULL,
  blocked TINYINT(1) NOT NULL DEFAULT 1,
  shouldClean TINYINT(1) NOT NULL DEFAULT 0,
  version INT NOT NULL,
  PRIMARY KEY (moduleId),
  KEY nimbra_blocked_hashes_version (version)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
