SELECT 'writer_processes.sql:' AS section
-- GO
-- The per-process tables of the event store writer, for databases made before them.
CREATE TABLE IF NOT EXISTS processes_scripts (
  processId BIGINT NOT NULL,
  relatedProcessId BIGINT NULL,
  url TEXT NOT NULL,
  PRIMARY KEY (processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS processes_compromised (
  processId BIGINT NOT NULL,
  triggeringEventId BIGINT NOT NULL DEFAULT 0,
  ruleId INT NOT NULL,
  created DATETIME NOT NULL,
  PRIMARY KEY (processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS processes_statistics (
  processId BIGINT NOT NULL,
  connections BIGINT NOT NULL DEFAULT 0,
  trafficSize BIGINT NOT NULL DEFAULT 0,
  trafficInterval BIGINT NOT NULL DEFAULT 0,
  files BIGINT NOT NULL DEFAULT 0,
  registry BIGINT NOT NULL DEFAULT 0,
  moduleDrops BIGINT NOT NULL DEFAULT 0,
  subprocesses BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS events_process_access (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  access INT UNSIGNED NOT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS processes_suspicious_modules (
  processId BIGINT NOT NULL,
  moduleId BIGINT NOT NULL,
  suspicious TINYINT NOT NULL DEFAULT 1,
  PRIMARY KEY (processId, moduleId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- Owners were inserted without a key, so concurrent writers may have made one account twice. The key
-- column comes first; then every process moves to the first row of its account, the other rows go, and
-- the unique key keeps it so.
ALTER TABLE process_owners ADD COLUMN IF NOT EXISTS ownerKey VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin
  AS (IF(sid IS NULL, CONCAT('n:', username), CONCAT('s:', sid))) PERSISTENT
-- GO
UPDATE processes p
  JOIN process_owners o ON o.ownerId = p.ownerId
  JOIN (SELECT clientId, ownerKey, MIN(ownerId) AS keepId FROM process_owners WHERE ownerKey IS NOT NULL
        GROUP BY clientId, ownerKey) k ON k.clientId = o.clientId AND k.ownerKey = o.ownerKey
  SET p.ownerId = k.keepId
  WHERE p.ownerId <> k.keepId
-- GO
DELETE o FROM process_owners o
  JOIN (SELECT clientId, ownerKey, MIN(ownerId) AS keepId FROM process_owners WHERE ownerKey IS NOT NULL
        GROUP BY clientId, ownerKey) k ON k.clientId = o.clientId AND k.ownerKey = o.ownerKey
  WHERE o.ownerId <> k.keepId
-- GO
CREATE UNIQUE INDEX IF NOT EXISTS ux_process_owners_key ON process_owners (clientId, ownerKey)
