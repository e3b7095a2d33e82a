-- The per-kind data of stored events: what a row of the events table cannot hold. Every table is keyed
-- by the event id (the events' own allocator hands them out), so a repeated load of the same batch finds
-- its rows there already. Shared strings (protocol names, registry texts and data, DNS replies, WMI
-- texts) are kept once each; the string tables' unique keys let two writers that insert the same string
-- meet on one row.

-- The new path of a renamed file; the old path is the event's own.
CREATE TABLE IF NOT EXISTS events_file_rename (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  mountPoint INT NULL,
  dirId INT NULL,
  fileId INT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The module an event concerns beside its process's image (a loaded library, a service, a task's program).
CREATE TABLE IF NOT EXISTS events_additional_module (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  moduleId BIGINT NOT NULL,
  PRIMARY KEY (eventId),
  KEY ix_events_additional_module_module (moduleId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- DNS answers, each text once (found by the SHA-256 of its UTF-8 form), and the answers of each lookup
-- in their order.
CREATE TABLE IF NOT EXISTS dns_replies (
  replyId INT NOT NULL AUTO_INCREMENT,
  replyHash BINARY(32) NOT NULL,
  reply VARCHAR(4000) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (replyId),
  UNIQUE KEY ux_dns_replies_hash (replyHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS events_dns_reply (
  eventId BIGINT NOT NULL,
  replyOrder SMALLINT NOT NULL,
  timestamp DATETIME NOT NULL,
  replyType INT NOT NULL,
  replyId INT NOT NULL,
  PRIMARY KEY (eventId, replyOrder)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The users and the group of a user activity; the target user is the account the activity concerns,
-- the done-by user the one that acted. Ids point at process_owners and user_groups.
CREATE TABLE IF NOT EXISTS events_user_data (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  targetUserId INT NOT NULL,
  doneByUserId INT NULL,
  userGroupId INT NULL,
  logonType INT NULL,
  authPackageName VARCHAR(256) NULL,
  logonProcessName VARCHAR(256) NULL,
  elevatedToken TINYINT NULL,
  logonId BIGINT UNSIGNED NULL,
  linkedLogonId BIGINT UNSIGNED NULL,
  PRIMARY KEY (eventId),
  KEY ix_events_user_data_target (targetUserId),
  KEY ix_events_user_data_done_by (doneByUserId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The short texts of WMI activity (queries, class and method names, client machines), each kept once.
CREATE TABLE IF NOT EXISTS wmi_strings (
  stringId INT NOT NULL AUTO_INCREMENT,
  stringValue VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (stringId),
  UNIQUE KEY ux_wmi_strings_value (stringValue)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 ROW_FORMAT=DYNAMIC;
-- GO
CREATE TABLE IF NOT EXISTS events_wmi_query (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  queryId INT NOT NULL,
  isLocal TINYINT NOT NULL,
  clientMachineId INT NULL,
  clientProcessId BIGINT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Application protocols the agents identified on connections, each name once.
CREATE TABLE IF NOT EXISTS protocols_name (
  protocolId INT NOT NULL AUTO_INCREMENT,
  protocolName VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (protocolId),
  UNIQUE KEY ux_protocols_name_name (protocolName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS events_protocol (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  protocolId INT NOT NULL,
  isInbound TINYINT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- A file added to a background transfer job: the job's owner and title and the remote path (the local
-- path is the event's own).
CREATE TABLE IF NOT EXISTS events_bits_job_add_file (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  ownerId INT NULL,
  jobTitle TEXT NULL,
  fileCount BIGINT UNSIGNED NULL,
  mountPoint INT NULL,
  dirId INT NULL,
  fileId INT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Registry values written by set-value events: texts and binary data kept once each (binary data found
-- by its SHA-256), integers in the entry itself. One entry per event.
CREATE TABLE IF NOT EXISTS stored_registry_strings (
  stringValueId INT NOT NULL AUTO_INCREMENT,
  stringValue VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (stringValueId),
  UNIQUE KEY ux_stored_registry_strings_value (stringValue)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS stored_registry_binaries (
  binaryValueId INT NOT NULL AUTO_INCREMENT,
  binaryHash BINARY(32) NOT NULL,
  binaryValue BLOB NOT NULL,
  PRIMARY KEY (binaryValueId),
  UNIQUE KEY ux_stored_registry_binaries_hash (binaryHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS stored_registry_entries (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  stringValueId INT NULL,
  binaryValueId INT NULL,
  intValue BIGINT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
