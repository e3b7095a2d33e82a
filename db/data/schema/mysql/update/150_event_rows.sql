SELECT 'event_rows.sql:' AS section
-- GO
-- The stored events, for databases made before them.
CREATE TABLE IF NOT EXISTS events (
  eventId BIGINT NOT NULL,
  computerId INT NOT NULL,
  eventTime DATETIME NOT NULL,
  opcode TINYINT UNSIGNED NOT NULL,
  locationKind SMALLINT UNSIGNED NULL,
  dirId INT NULL,
  fileId INT NULL,
  detailKind TINYINT NULL,
  detailValue INT NULL,
  processId BIGINT NULL,
  secondProcessId BIGINT NULL,
  PRIMARY KEY (eventId),
  KEY ix_events_computer_time (computerId, eventTime),
  KEY ix_events_process (processId),
  KEY ix_events_second_process (secondProcessId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
