SELECT 'event_references.sql:' AS section
-- GO
-- The event store's reference tables, for databases made before them.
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS modules_directory (
  mdId INT NOT NULL AUTO_INCREMENT,
  mdName VARCHAR(330) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (mdId),
  UNIQUE KEY ux_modules_directory_name (mdName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS files (
  fileId INT NOT NULL AUTO_INCREMENT,
  fileName VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  lastUsed DATE NULL,
  PRIMARY KEY (fileId),
  UNIQUE KEY ux_files_name (fileName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS directories (
  dirId INT NOT NULL AUTO_INCREMENT,
  dirName VARCHAR(330) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  lastUsed DATE NULL,
  PRIMARY KEY (dirId),
  UNIQUE KEY ux_directories_name (dirName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- Process owners per computer (clientId -1 for accounts that belong to no computer). Owners are inserted
-- without a fallback select, so the keys are plain indexes.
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS user_groups (
  ugId INT NOT NULL AUTO_INCREMENT,
  clientId INT NOT NULL,
  sid VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  sidNameUse INT NOT NULL DEFAULT 0,
  groupName VARCHAR(256) NULL,
  PRIMARY KEY (ugId),
  UNIQUE KEY ux_user_groups_sid (clientId, sid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4

-- GO
DROP PROCEDURE IF EXISTS proc_insert_module
-- GO
-- Inserts a module unless one with its SHA-1 or SHA-256 exists; one row back: the module's id and
-- whether this call created it. Two writers inserting the same module meet on the unique hash keys.
CREATE PROCEDURE proc_insert_module(
  IN p_sha1 BINARY(20), IN p_flags INT, IN p_mfId INT, IN p_md5 BINARY(16), IN p_sha256 BINARY(32),
  IN p_fileSize BIGINT UNSIGNED,
  IN p_companyName VARCHAR(1024) CHARACTER SET utf8mb4, IN p_fileDescription VARCHAR(1024) CHARACTER SET utf8mb4,
  IN p_productName VARCHAR(1024) CHARACTER SET utf8mb4, IN p_fileVersion VARCHAR(1024) CHARACTER SET utf8mb4,
  IN p_productVersion VARCHAR(1024) CHARACTER SET utf8mb4, IN p_internalName VARCHAR(1024) CHARACTER SET utf8mb4,
  IN p_originalFileName VARCHAR(1024) CHARACTER SET utf8mb4, IN p_signerName VARCHAR(1024) CHARACTER SET utf8mb4,
  IN p_signType INT, IN p_packerName VARCHAR(1024) CHARACTER SET utf8mb4,
  IN p_sfxName VARCHAR(1024) CHARACTER SET utf8mb4, IN p_emulationStatus INT UNSIGNED, IN p_moduleFlags INT,
  IN p_isActiveContent TINYINT, IN p_moduleValue INT, IN p_lastNearMissReport DATETIME,
  IN p_moduleScore INT UNSIGNED, IN p_isPlainModule TINYINT, IN p_ciTime DATETIME, IN p_ciAge INT UNSIGNED,
  IN p_ciReputation INT UNSIGNED, IN p_ciStatus INT, IN p_ciVolume BIGINT UNSIGNED, IN p_sandvaultState BIGINT,
  IN p_safeFlag INT)
BEGIN
  DECLARE found BIGINT DEFAULT NULL;
  INSERT IGNORE INTO modules (sha1, flags, mfId, md5, sha256, fileSize, companyName, fileDescription, productName,
    fileVersion, productVersion, internalFileName, originalFileName, processSignerName, processSignType, packerName,
    sfxName, emulationStatus, module_type_flags, isActiveContent, moduleValue, lastNearMissReport, moduleScore,
    isPlainModule, ciTime, ciAge, ciReputation, ciStatus, ciVolume, vqReputation, sandvaultState, safeFlag)
  VALUES (p_sha1, IFNULL(p_flags, 0), p_mfId, p_md5, p_sha256, p_fileSize, p_companyName, p_fileDescription,
    p_productName, p_fileVersion, p_productVersion, p_internalName, p_originalFileName, p_signerName, p_signType,
    p_packerName, p_sfxName, p_emulationStatus, p_moduleFlags, p_isActiveContent, p_moduleValue, p_lastNearMissReport,
    p_moduleScore, p_isPlainModule, p_ciTime, p_ciAge, p_ciReputation, p_ciStatus, p_ciVolume,
    CASE WHEN p_ciReputation IS NULL OR p_ciStatus IS NULL THEN NULL
         WHEN p_ciStatus = 1 THEN 9
         WHEN p_ciStatus IN (128, 129) THEN 1
         ELSE 10 - CAST(p_ciReputation AS SIGNED) END,
    IFNULL(p_sandvaultState, 0), IFNULL(p_safeFlag, 0));
  IF ROW_COUNT() > 0 THEN
    SELECT CAST(LAST_INSERT_ID() AS SIGNED) AS moduleId, 1 AS created;
  ELSE
    SELECT moduleId INTO found FROM modules
     WHERE (p_sha1 IS NOT NULL AND sha1 = p_sha1) OR (p_sha256 IS NOT NULL AND sha256 = p_sha256)
     ORDER BY (sha1 <=> p_sha1) DESC, moduleId LIMIT 1;
    SELECT found AS moduleId, 0 AS created;
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS proc_insert_cmdline
-- GO
-- Stores a command line once (keyed by the SHA-256 of its text) and returns its id; a line stored
-- already only has its last-use date moved forward.
CREATE PROCEDURE proc_insert_cmdline(IN p_cmdLine MEDIUMTEXT CHARACTER SET utf8mb4, IN p_time DATETIME,
  IN p_reserved BIGINT)
BEGIN
  DECLARE lineHash BINARY(32) DEFAULT UNHEX(SHA2(IFNULL(p_cmdLine, ''), 256));
  INSERT INTO processes_command_lines (cmdLineHash, cmdLineData, lastUsed)
  VALUES (lineHash, IFNULL(p_cmdLine, ''), DATE(p_time))
  ON DUPLICATE KEY UPDATE lastUsed = GREATEST(IFNULL(lastUsed, DATE(p_time)), IFNULL(DATE(p_time), lastUsed));
  SELECT cmdLineId FROM processes_command_lines WHERE cmdLineHash = lineHash;
END
