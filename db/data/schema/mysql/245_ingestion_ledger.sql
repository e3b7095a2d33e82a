-- The processing cycles in flight and the bundles whose rows are stored but which may not be archived yet:
-- a start after a crash removes the rows of the cycles that never ended and archives the stored bundles
-- without storing them again. A cycle's rows are the computer's rows numbered from the cycle's first ids.
CREATE TABLE IF NOT EXISTS ingestion_cycles (
  client INT NOT NULL,
  firstEventId BIGINT NOT NULL,
  firstProcessId BIGINT NOT NULL,
  lastAlarmId INT NOT NULL,
  started DATETIME(3) NOT NULL,
  PRIMARY KEY (client)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The bundle's storage name (UTF-8), by its SHA-1.
CREATE TABLE IF NOT EXISTS ingestion_stored_bundles (
  nameHash BINARY(20) NOT NULL,
  name VARBINARY(2048) NOT NULL,
  client INT NOT NULL,
  stored DATETIME(3) NOT NULL,
  PRIMARY KEY (nameHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
