SELECT 'event_rows.sql:' AS section
-- GO
-- The stored events, for databases made before them.
CREATE TABLE IF NOT EXISTS events (
  eventId BIGINT NOT NULL,
  client INT NOT NULL,
  timestamp DATETIME NOT NULL,
  opcode TINYINT UNSIGNED NOT NULL,
  locationKind SMALLINT UNSIGNED NULL,
  dirId INT NULL,
  fileId INT NULL,
  detailKind TINYINT NULL,
  detailValue INT NULL,
  process BIGINT NULL,
  secondProcessId BIGINT NULL,
  PRIMARY KEY (eventId),
  KEY ix_events_client_time (client, timestamp),
  KEY process_complex_idx (process, client),
  KEY ix_events_second_process (secondProcessId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- Databases made before the rule matching read the events table had other names for the computer, the
-- time and the process of an event.
ALTER TABLE events
  CHANGE COLUMN IF EXISTS computerId client INT NOT NULL,
  CHANGE COLUMN IF EXISTS eventTime timestamp DATETIME NOT NULL,
  CHANGE COLUMN IF EXISTS processId process BIGINT NULL
-- GO
ALTER TABLE events
  DROP INDEX IF EXISTS ix_events_computer_time,
  DROP INDEX IF EXISTS ix_events_process,
  ADD INDEX IF NOT EXISTS ix_events_client_time (client, timestamp),
  ADD INDEX IF NOT EXISTS process_complex_idx (process, client)
