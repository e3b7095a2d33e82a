-- What the event store writer keeps per process beside the process rows: the script a script host ran,
-- the marks of compromised processes, event counters, the access requests of process-open events and the
-- modules a rule flagged in a process. Process ids are those of the processes table.

-- The first child a script host started and the first URL it requested.
CREATE TABLE IF NOT EXISTS processes_scripts (
  processId BIGINT NOT NULL,
  relatedProcessId BIGINT NULL,
  url TEXT NOT NULL,
  PRIMARY KEY (processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The first mark of a process as compromised: the rule that marked it and the event that triggered the
-- rule (0 when unknown).
CREATE TABLE IF NOT EXISTS processes_compromised (
  processId BIGINT NOT NULL,
  triggeringEventId BIGINT NOT NULL DEFAULT 0,
  ruleId INT NOT NULL,
  created DATETIME NOT NULL,
  PRIMARY KEY (processId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Event counters per process, summed over the batches that stored its events.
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The access rights a process-open event asked for, by the event's id.
CREATE TABLE IF NOT EXISTS events_process_access (
  eventId BIGINT NOT NULL,
  timestamp DATETIME NOT NULL,
  access INT UNSIGNED NOT NULL,
  PRIMARY KEY (eventId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Modules a rule flagged as suspicious in a process.
CREATE TABLE IF NOT EXISTS processes_suspicious_modules (
  processId BIGINT NOT NULL,
  moduleId BIGINT NOT NULL,
  suspicious TINYINT NOT NULL DEFAULT 1,
  PRIMARY KEY (processId, moduleId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- One owner row per computer and account, whichever writer inserts it first: the key is the SID, or the
-- user name for an account without one. Writers insert ignoring the key and then read the id.
ALTER TABLE process_owners ADD COLUMN IF NOT EXISTS ownerKey VARCHAR(260) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin
  AS (IF(sid IS NULL, CONCAT('n:', username), CONCAT('s:', sid))) PERSISTENT;
-- GO
CREATE UNIQUE INDEX IF NOT EXISTS ux_process_owners_key ON process_owners (clientId, ownerKey);
