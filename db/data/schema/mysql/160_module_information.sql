-- What the module information cache keeps per module beside the agents' metadata: the version numbers of
-- the metadata and of the reputation, which the cache continues counting from, and the reputation's
-- first-seen time. The module rows themselves belong to the event store; the table is made here only
-- when that script has not made it, with the columns the module information statements use.
CREATE TABLE IF NOT EXISTS modules (
  moduleId BIGINT NOT NULL AUTO_INCREMENT,
  sha1 BINARY(20) NULL,
  md5 BINARY(16) NULL,
  sha256 BINARY(32) NULL,
  fileSize BIGINT UNSIGNED NULL,
  companyName VARCHAR(1024) NULL,
  fileDescription VARCHAR(1024) NULL,
  productName VARCHAR(1024) NULL,
  fileVersion VARCHAR(1024) NULL,
  productVersion VARCHAR(1024) NULL,
  internalFileName VARCHAR(1024) NULL,
  originalFileName VARCHAR(1024) NULL,
  processSignerName VARCHAR(1024) NULL,
  processSignType INT NULL,
  packerName VARCHAR(1024) NULL,
  sfxName VARCHAR(1024) NULL,
  emulationStatus INT UNSIGNED NULL,
  module_type_flags INT NULL,
  isActiveContent TINYINT NULL,
  lastNearMissReport DATETIME NULL,
  moduleScore INT UNSIGNED NULL,
  isPlainModule TINYINT NULL,
  whitelistType INT NULL,
  ciTime DATETIME NULL,
  ciAge INT UNSIGNED NULL,
  ciReputation INT UNSIGNED NULL,
  ciStatus INT NULL,
  ciVolume BIGINT UNSIGNED NULL,
  PRIMARY KEY (moduleId),
  UNIQUE KEY ux_modules_sha1 (sha1),
  UNIQUE KEY ux_modules_sha256 (sha256)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
ALTER TABLE modules ADD COLUMN IF NOT EXISTS ciFirstSeen DATETIME NULL,
  ADD COLUMN IF NOT EXISTS metadataVersion BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS repunetVersion BIGINT NOT NULL DEFAULT 0;
-- GO
-- How a module came onto a computer (0 RDP, ...), one row per module and computer.
CREATE TABLE IF NOT EXISTS module_file_origins (
  moduleId BIGINT NOT NULL,
  clientId INT NOT NULL,
  fileOrigin INT NOT NULL,
  PRIMARY KEY (moduleId, clientId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
