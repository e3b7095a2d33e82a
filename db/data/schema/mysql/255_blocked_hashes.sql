-- The blocked executables, one row per module. version is the banned-hashes version of the row's last
-- change: agents that report an older version receive the rows changed since. An unblocked hash keeps its
-- row (blocked 0) so that agents learn of the unblocking.
CREATE TABLE IF NOT EXISTS blocked_hashes (
  moduleId BIGINT NOT NULL,
  blocked TINYINT(1) NOT NULL DEFAULT 1,
  shouldClean TINYINT(1) NOT NULL DEFAULT 0,
  version INT NOT NULL,
  PRIMARY KEY (moduleId),
  KEY blocked_hashes_version (version)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
