-- The per-kind data of the events stored one event at a time: AMSI script triggers, WMI persistence and
-- execution, Windows services and scheduled tasks, volume shadow copy deletions and USB mounts. Each
-- row belongs to the events row with the same eventId. The routines that look up or store the shared
-- texts are in the update script.

-- AMSI script triggers: the applications and script names each once, and the scripts cut into fragments
-- of at most 16000 UTF-16 units, each distinct fragment once. Names and fragments are found again by the
-- SHA-256 of their text, so that two writers storing the same one meet on the unique key.
CREATE TABLE IF NOT EXISTS amsi_scripts_applications (
  id INT NOT NULL AUTO_INCREMENT,
  scriptApplication VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  scriptApplicationHash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_amsi_scripts_applications_hash (scriptApplicationHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS amsi_scripts_names (
  id INT NOT NULL AUTO_INCREMENT,
  scriptName VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  scriptNameHash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_amsi_scripts_names_hash (scriptNameHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS amsi_scripts_fragments (
  id INT NOT NULL AUTO_INCREMENT,
  fragment MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  fragmentHash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_amsi_scripts_fragments_hash (fragmentHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- One row per fragment of a triggering script, in the order of the script (by id). Only the first row of
-- an event carries the hashes and the application and script names; fragmentId 0 is a fragment whose
-- text got no id.
CREATE TABLE IF NOT EXISTS events_amsi (
  id BIGINT NOT NULL AUTO_INCREMENT,
  eventId BIGINT NOT NULL,
  processId BIGINT NULL,
  timestamp DATETIME NULL,
  fragmentId INT NOT NULL,
  scriptSha1 BINARY(20) NULL,
  scriptSha256 BINARY(32) NULL,
  scriptApplicationId INT NULL,
  scriptNameId INT NULL,
  PRIMARY KEY (id),
  KEY ix_events_amsi_event (eventId, id),
  KEY ix_events_amsi_process (processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The WMI names (wmi_strings) are shared with the WMI queries and created with them.
CREATE TABLE IF NOT EXISTS wmi_texts (
  textId INT NOT NULL AUTO_INCREMENT,
  textValue MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  textHash BINARY(32) NOT NULL,
  PRIMARY KEY (textId),
  UNIQUE KEY ux_wmi_texts_hash (textHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- A permanent WMI event subscription; the *Id columns point at wmi_strings, the user at process_owners.
CREATE TABLE IF NOT EXISTS events_wmi_persistence (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NULL,
  triggeringUserId INT NULL,
  filterNameId INT NOT NULL,
  queryId INT NOT NULL,
  consumerNameId INT NOT NULL,
  handlerId INT NOT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- A WMI method execution; commandLineId points at wmi_texts, the other *Id columns at wmi_strings.
CREATE TABLE IF NOT EXISTS events_wmi_execution (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NULL,
  classNameId INT NOT NULL,
  methodNameId INT NOT NULL,
  commandLineId INT NOT NULL,
  isLocal TINYINT NOT NULL,
  clientProcessId BIGINT NULL,
  clientMachineId INT NOT NULL,
  PRIMARY KEY (eventId),
  KEY ix_events_wmi_execution_client (clientProcessId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS events_win_services_activity (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NULL,
  serviceName VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  serviceType INT NOT NULL,
  serviceLoadType INT NOT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- A scheduled task added: a program action has arguments and a working directory, a COM handler action
-- its class id.
CREATE TABLE IF NOT EXISTS events_win_scheduled_task (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NULL,
  taskName VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  taskLocation VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  enabled INT NOT NULL,
  boundary DATETIME NULL,
  arguments MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  workingDirectory VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  comHandlerId BINARY(16) NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- A volume shadow copy deleted; shadowId is NULL when the agent sent an all-zero id.
CREATE TABLE IF NOT EXISTS events_volume_shadow_copy_delete (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NULL,
  shadowId BINARY(16) NULL,
  snapshotDeviceObject VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  originalVolumeName VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  originatingMachine VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  serviceMachine VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  providerName VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- A plug-and-play device connected or disconnected, with its interfaces (each distinct name and path
-- once, found again by the SHA-256 of both) mapped per event.
CREATE TABLE IF NOT EXISTS events_usb_mount (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NULL,
  deviceName VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  className VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  vendorId INT UNSIGNED NULL,
  productId INT UNSIGNED NULL,
  bluetoothId VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS usb_interfaces (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  path VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  interfaceHash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_usb_interfaces_hash (interfaceHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
CREATE TABLE IF NOT EXISTS events_usb_interfaces (
  eventId BIGINT NOT NULL,
  interfaceId INT NOT NULL,
  PRIMARY KEY (eventId, interfaceId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
