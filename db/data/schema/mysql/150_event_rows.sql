-- The stored events: one row per event a computer's bundles contributed. Ids come from the writer's own
-- allocator (it starts after the largest stored id), so the column has no auto-increment. The directory
-- and file-name columns point at the rows of directories and files; process columns at processes.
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
  -- The names the stored-event readers use for the location kind, the detail value (a port, or a
  -- registry value's size plus one) and the second process.
  mountPoint SMALLINT UNSIGNED AS (locationKind) VIRTUAL,
  port INT AS (detailValue) VIRTUAL,
  targetProcess BIGINT AS (secondProcessId) VIRTUAL,
  PRIMARY KEY (eventId),
  KEY ix_events_client_time (client, timestamp),
  KEY process_complex_idx (process, client),
  KEY ix_events_second_process (secondProcessId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
