SELECT 'ingestion_ledger.sql:' AS section
-- GO
-- The processing ledger, for databases made before it.
CREATE TABLE IF NOT EXISTS ingestion_cycles (
  client INT NOT NULL,
  firstEventId BIGINT NOT NULL,
  firstProcessId BIGINT NOT NULL,
  lastAlarmId INT NOT NULL,
  started DATETIME(3) NOT NULL,
  PRIMARY KEY (client)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS ingestion_stored_bundles (
  nameHash BINARY(20) NOT NULL,
  name VARBINARY(2048) NOT NULL,
  client INT NOT NULL,
  stored DATETIME(3) NOT NULL,
  PRIMARY KEY (nameHash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
