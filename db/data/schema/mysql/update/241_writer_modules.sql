SELECT 'writer_modules.sql:' AS section
-- GO
-- The module path, sighting and origin tables, for databases made before them.
CREATE TABLE IF NOT EXISTS module_paths (
  pathId BIGINT NOT NULL AUTO_INCREMENT,
  moduleId BIGINT NOT NULL,
  mdId INT NOT NULL,
  mfId INT NOT NULL,
  mountPoint INT NOT NULL,
  PRIMARY KEY (pathId),
  UNIQUE KEY ux_module_paths (moduleId, mdId, mfId, mountPoint)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- One row per module path a computer reported, with the first and the latest batch that reported it.
CREATE TABLE IF NOT EXISTS seen_modules (
  moduleId BIGINT NOT NULL,
  clientId INT NOT NULL,
  pathId BIGINT NOT NULL,
  firstSeen DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  lastSeen DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (moduleId, clientId, pathId),
  KEY ix_seen_modules_client (clientId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The modules a stored process loaded, at the path it loaded them from.
CREATE TABLE IF NOT EXISTS loaded_modules (
  processId BIGINT NOT NULL,
  moduleId BIGINT NOT NULL,
  mfId INT NOT NULL,
  mdId INT NOT NULL,
  mountPoint INT NOT NULL,
  PRIMARY KEY (processId, moduleId, mfId, mdId, mountPoint),
  KEY ix_loaded_modules_module (moduleId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS module_origin_urls (
  id BIGINT NOT NULL AUTO_INCREMENT,
  moduleId BIGINT NOT NULL,
  clientId INT NOT NULL,
  url VARCHAR(2048) NOT NULL,
  created DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY ix_module_origin_urls (moduleId, clientId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The texts are too wide to be one key: their hash is.
CREATE TABLE IF NOT EXISTS module_origin_emails (
  id BIGINT NOT NULL AUTO_INCREMENT,
  moduleId BIGINT NOT NULL,
  clientId INT NOT NULL,
  sender VARCHAR(512) NOT NULL,
  receiver VARCHAR(512) NOT NULL,
  subject VARCHAR(1024) NOT NULL,
  receivedAt DATETIME NULL,
  emailHash BINARY(32) AS (UNHEX(SHA2(CONCAT_WS(CHAR(0), sender, receiver, subject, IFNULL(receivedAt, '')), 256))) PERSISTENT,
  created DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY ux_module_origin_emails (moduleId, clientId, emailHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- A module and the executable that wrote it (or loaded it as a driver) on a computer.
CREATE TABLE IF NOT EXISTS module_origin_executables (
  id BIGINT NOT NULL AUTO_INCREMENT,
  moduleId BIGINT NOT NULL,
  clientId INT NOT NULL,
  originModuleId BIGINT NOT NULL,
  created DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY ux_module_origin_executables (moduleId, clientId, originModuleId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The stored processes of an origin executable that did it.
CREATE TABLE IF NOT EXISTS module_origin_executable_processes (
  originId BIGINT NOT NULL,
  processId BIGINT NOT NULL,
  PRIMARY KEY (originId, processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
