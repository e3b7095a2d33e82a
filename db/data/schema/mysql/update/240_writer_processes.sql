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
