SELECT 'writer_activity_data.sql:' AS section
-- GO
-- The per-kind data tables of the events stored one event at a time, for databases made before them.
-- AMSI script triggers: the applications and script names each once, and the scripts cut into fragments
-- of at most 16000 UTF-16 units, each distinct fragment once. Names and fragments are found again by the
-- SHA-256 of their text, so that two writers storing the same one meet on the unique key.
CREATE TABLE IF NOT EXISTS amsi_scripts_applications (
  id INT NOT NULL AUTO_INCREMENT,
  scriptApplication VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  scriptApplicationHash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_amsi_scripts_applications_hash (scriptApplicationHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS amsi_scripts_names (
  id INT NOT NULL AUTO_INCREMENT,
  scriptName VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  scriptNameHash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_amsi_scripts_names_hash (scriptNameHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS amsi_scripts_fragments (
  id INT NOT NULL AUTO_INCREMENT,
  fragment MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  fragmentHash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_amsi_scripts_fragments_hash (fragmentHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The texts of WMI activity: short strings (names, queries, client machines; at most 768 UTF-16 units),
-- the same table as the WMI query rows use, and long texts (command lines, uncut), each once; a long text
-- is found again by the SHA-256 of the text.
CREATE TABLE IF NOT EXISTS wmi_strings (
  stringId INT NOT NULL AUTO_INCREMENT,
  stringValue VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (stringId),
  UNIQUE KEY ux_wmi_strings_value (stringValue)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 ROW_FORMAT=DYNAMIC
-- GO
CREATE TABLE IF NOT EXISTS wmi_texts (
  textId INT NOT NULL AUTO_INCREMENT,
  textValue MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  textHash BINARY(32) NOT NULL,
  PRIMARY KEY (textId),
  UNIQUE KEY ux_wmi_texts_hash (textHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS events_win_services_activity (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NULL,
  serviceName VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  serviceType INT NOT NULL,
  serviceLoadType INT NOT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS usb_interfaces (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  path VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  interfaceHash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_usb_interfaces_hash (interfaceHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS events_usb_interfaces (
  eventId BIGINT NOT NULL,
  interfaceId INT NOT NULL,
  PRIMARY KEY (eventId, interfaceId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4

-- GO
DROP PROCEDURE IF EXISTS insert_amsi_script_application
-- GO
-- Stores an AMSI application name once.
-- Answers the id in p_id. Looks first, so that a text stored already costs no insert.
CREATE PROCEDURE insert_amsi_script_application(IN p_value VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, OUT p_id INT)
BEGIN
  DECLARE v_hash BINARY(32) DEFAULT UNHEX(SHA2(IFNULL(p_value, ''), 256));
  SET p_id = (SELECT id FROM amsi_scripts_applications WHERE scriptApplicationHash = v_hash);
  IF p_id IS NULL THEN
    INSERT IGNORE INTO amsi_scripts_applications (scriptApplication, scriptApplicationHash) VALUES (IFNULL(p_value, ''), v_hash);
    SET p_id = (SELECT id FROM amsi_scripts_applications WHERE scriptApplicationHash = v_hash);
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS insert_amsi_script_name
-- GO
-- Stores an AMSI script name once.
-- Answers the id in p_id. Looks first, so that a text stored already costs no insert.
CREATE PROCEDURE insert_amsi_script_name(IN p_value VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, OUT p_id INT)
BEGIN
  DECLARE v_hash BINARY(32) DEFAULT UNHEX(SHA2(IFNULL(p_value, ''), 256));
  SET p_id = (SELECT id FROM amsi_scripts_names WHERE scriptNameHash = v_hash);
  IF p_id IS NULL THEN
    INSERT IGNORE INTO amsi_scripts_names (scriptName, scriptNameHash) VALUES (IFNULL(p_value, ''), v_hash);
    SET p_id = (SELECT id FROM amsi_scripts_names WHERE scriptNameHash = v_hash);
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS insert_amsi_script_fragment
-- GO
-- Stores an AMSI script fragment once.
-- Answers the id in p_id. Looks first, so that a text stored already costs no insert.
CREATE PROCEDURE insert_amsi_script_fragment(IN p_value MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, OUT p_id INT)
BEGIN
  DECLARE v_hash BINARY(32) DEFAULT UNHEX(SHA2(IFNULL(p_value, ''), 256));
  SET p_id = (SELECT id FROM amsi_scripts_fragments WHERE fragmentHash = v_hash);
  IF p_id IS NULL THEN
    INSERT IGNORE INTO amsi_scripts_fragments (fragment, fragmentHash) VALUES (IFNULL(p_value, ''), v_hash);
    SET p_id = (SELECT id FROM amsi_scripts_fragments WHERE fragmentHash = v_hash);
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS get_wmi_string_id
-- GO
-- Stores a short WMI string (at most 768 UTF-16 units) once and answers its id in p_id. Looks first, so
-- that a string stored already costs no insert.
CREATE PROCEDURE get_wmi_string_id(IN p_value VARCHAR(768) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, OUT p_id INT)
BEGIN
  SET p_id = (SELECT stringId FROM wmi_strings WHERE stringValue = IFNULL(p_value, ''));
  IF p_id IS NULL THEN
    INSERT IGNORE INTO wmi_strings (stringValue) VALUES (IFNULL(p_value, ''));
    SET p_id = (SELECT stringId FROM wmi_strings WHERE stringValue = IFNULL(p_value, ''));
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS get_wmi_text_id
-- GO
-- Stores a long WMI text (a command line) once and answers its id in p_id.
CREATE PROCEDURE get_wmi_text_id(IN p_value MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, OUT p_id INT)
BEGIN
  DECLARE v_hash BINARY(32) DEFAULT UNHEX(SHA2(IFNULL(p_value, ''), 256));
  SET p_id = (SELECT textId FROM wmi_texts WHERE textHash = v_hash);
  IF p_id IS NULL THEN
    INSERT IGNORE INTO wmi_texts (textValue, textHash) VALUES (IFNULL(p_value, ''), v_hash);
    SET p_id = (SELECT textId FROM wmi_texts WHERE textHash = v_hash);
  END IF;
END
-- GO
DROP PROCEDURE IF EXISTS insert_and_get_usb_interface_id
-- GO
-- Stores a device interface (name and path) once and answers its id in p_id.
CREATE PROCEDURE insert_and_get_usb_interface_id(IN p_name VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin,
  IN p_path VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, OUT p_id INT)
BEGIN
  DECLARE v_hash BINARY(32) DEFAULT UNHEX(SHA2(CONCAT(IFNULL(p_name, ''), CHAR(0), IFNULL(p_path, '')), 256));
  SET p_id = (SELECT id FROM usb_interfaces WHERE interfaceHash = v_hash);
  IF p_id IS NULL THEN
    INSERT IGNORE INTO usb_interfaces (name, path, interfaceHash) VALUES (IFNULL(p_name, ''), IFNULL(p_path, ''), v_hash);
    SET p_id = (SELECT id FROM usb_interfaces WHERE interfaceHash = v_hash);
  END IF;
END
-- GO
DROP FUNCTION IF EXISTS fnGetAmsiScript
-- GO
-- The whole script of a stored AMSI event: its fragments joined in their order; NULL without one.
CREATE FUNCTION fnGetAmsiScript(p_eventId BIGINT) RETURNS MEDIUMTEXT CHARSET utf8mb4 READS SQL DATA
BEGIN
  DECLARE done INT DEFAULT 0;
  DECLARE piece MEDIUMTEXT CHARSET utf8mb4;
  DECLARE script MEDIUMTEXT CHARSET utf8mb4 DEFAULT NULL;
  DECLARE pieces CURSOR FOR
    SELECT f.fragment FROM events_amsi a JOIN amsi_scripts_fragments f ON f.id = a.fragmentId
    WHERE a.eventId = p_eventId ORDER BY a.id;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1;
  OPEN pieces;
  fragments: LOOP
    FETCH pieces INTO piece;
    IF done = 1 THEN
      LEAVE fragments;
    END IF;
    SET script = CONCAT(IFNULL(script, ''), piece);
  END LOOP;
  CLOSE pieces;
  RETURN script;
END
-- GO
DROP FUNCTION IF EXISTS fnGetAmsiScriptLength
-- GO
-- The length, in characters, of the whole script of a stored AMSI event; NULL without a fragment.
CREATE FUNCTION fnGetAmsiScriptLength(p_eventId BIGINT) RETURNS BIGINT READS SQL DATA
RETURN (SELECT SUM(CHAR_LENGTH(f.fragment)) FROM events_amsi a JOIN amsi_scripts_fragments f ON f.id = a.fragmentId
        WHERE a.eventId = p_eventId)
-- GO
