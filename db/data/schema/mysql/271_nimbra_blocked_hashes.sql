-- The blocked executables that the cloud rule service owns, one row per module, in installations whose
-- blocked hashes live in the cloud. Kept apart from blocked_hashes, with versions of their own that agents
-- compare against in such installations; an unblocked hash keeps its row (blocked 0) so that agents learn
-- of the unblocking.
CREATE TABLE IF NOT EXISTS nimbra_blocked_hashes (
  moduleId BIGINT NOT NULL,
  blocked TINYINT(1) NOT NULL DEFAULT 1,
  shouldClean TINYINT(1) NOT NULL DEFAULT 0,
  version INT NOT NULL,
  PRIMARY KEY (moduleId),
  KEY nimbra_blocked_hashes_version (version)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
