-- The shared rows that stored events, processes and modules point at: file-name and directory tokens of
-- module images, the file and directory names of event rows, modules, process owners, user groups,
-- command lines and processes. Names compare byte for byte (utf8mb4_bin): two names that differ only in
-- case are two rows, as the writer's own maps keep them. The unique keys on names are what lets two
-- writers that insert the same name meet: the second insert affects no row and selects the first's id.
CREATE TABLE IF NOT EXISTS modules_file (
  mfId INT NOT NULL AUTO_INCREMENT,
  mfName VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (mfId),
  UNIQUE KEY ux_modules_file_name (mfName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS modules_directory (
  mdId INT NOT NULL AUTO_INCREMENT,
  mdName VARCHAR(330) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (mdId),
  UNIQUE KEY ux_modules_directory_name (mdName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS files (
  fileId INT NOT NULL AUTO_INCREMENT,
  fileName VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  lastUsed DATE NULL,
  PRIMARY KEY (fileId),
  UNIQUE KEY ux_files_name (fileName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS directories (
  dirId INT NOT NULL AUTO_INCREMENT,
  dirName VARCHAR(330) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  lastUsed DATE NULL,
  PRIMARY KEY (dirId),
  UNIQUE KEY ux_directories_name (dirName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- One row per module, known by its SHA-1, its SHA-256 or both. The ci* columns keep the last cloud
-- reputation answer. Mach-O modules keep their metadata in the PE columns, told apart by module_type_flags.
CREATE TABLE IF NOT EXISTS modules (
  moduleId BIGINT NOT NULL AUTO_INCREMENT,
  sha1 BINARY(20) NULL,
  flags INT NOT NULL DEFAULT 0,
  mfId INT NULL,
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
  moduleValue INT NULL,
  lastNearMissReport DATETIME NULL,
  moduleScore INT UNSIGNED NULL,
  isPlainModule TINYINT NULL,
  whitelistType INT NULL,
  ciTime DATETIME NULL,
  ciAge INT UNSIGNED NULL,
  ciReputation INT UNSIGNED NULL,
  ciStatus INT NULL,
  ciVolume BIGINT UNSIGNED NULL,
  vqReputation INT NULL,
  sandvaultState BIGINT NOT NULL DEFAULT 0,
  safeFlag INT NOT NULL DEFAULT 0,
  firstSeen DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (moduleId),
  UNIQUE KEY ux_modules_sha1 (sha1),
  UNIQUE KEY ux_modules_sha256 (sha256)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Process owners per computer (clientId -1 for accounts that belong to no computer). The unique key of an
-- account (ownerKey) is added by 240_writer_processes.sql.
CREATE TABLE IF NOT EXISTS process_owners (
  ownerId INT NOT NULL AUTO_INCREMENT,
  clientId INT NOT NULL,
  sid VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  sidNameUse INT NOT NULL DEFAULT 0,
  username VARCHAR(256) NULL,
  upn VARCHAR(1024) NULL,
  PRIMARY KEY (ownerId),
  KEY ix_process_owners_sid (clientId, sid),
  KEY ix_process_owners_name (clientId, username)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS user_groups (
  ugId INT NOT NULL AUTO_INCREMENT,
  clientId INT NOT NULL,
  sid VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  sidNameUse INT NOT NULL DEFAULT 0,
  groupName VARCHAR(256) NULL,
  PRIMARY KEY (ugId),
  UNIQUE KEY ux_user_groups_sid (clientId, sid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Command lines are kept once; the hash of the text is the unique key, since the text itself is too
-- long to be one.
CREATE TABLE IF NOT EXISTS processes_command_lines (
  cmdLineId BIGINT NOT NULL AUTO_INCREMENT,
  cmdLineHash BINARY(32) NOT NULL,
  cmdLineData MEDIUMTEXT NOT NULL,
  lastUsed DATE NULL,
  PRIMARY KEY (cmdLineId),
  UNIQUE KEY ux_processes_command_lines_hash (cmdLineHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Process ids are handed out by the server itself (they start at 10000000001), so processId has no
-- AUTO_INCREMENT. The first 27 columns are those of the new-process bulk row, in its order.
CREATE TABLE IF NOT EXISTS processes (
  systemPid INT UNSIGNED NOT NULL,
  moduleId BIGINT NOT NULL,
  clientId INT NOT NULL,
  start DATETIME NOT NULL,
  stop DATETIME NULL,
  parentId BIGINT NULL,
  ownerId INT NOT NULL,
  flags INT NULL,
  fileId INT NULL,
  dirId INT NULL,
  mountPoint INT NULL,
  status TINYINT NULL,
  alarmsResolved INT NULL,
  alarmsUnresolved INT NULL,
  depth INT NULL,
  cmdLineId BIGINT NOT NULL,
  realStop TINYINT NULL,
  p_last_used DATE NOT NULL,
  currDirMountPoint INT NULL,
  currDirId INT NULL,
  integrityLevel INT NULL,
  processId BIGINT NOT NULL,
  lnkFileId INT NULL,
  lnkDirId INT NULL,
  lnkMountPoint INT NULL,
  processUuid BINARY(16) NULL,
  logonId BIGINT UNSIGNED NULL,
  PRIMARY KEY (processId),
  KEY ix_processes_lookup (clientId, systemPid, moduleId, start),
  KEY ix_processes_uuid (processUuid),
  KEY ix_processes_parent (parentId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
