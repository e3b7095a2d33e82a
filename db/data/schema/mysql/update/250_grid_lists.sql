SELECT 'grid_lists.sql:' AS section
-- GO
-- The lists join a computer's data by the id of its node in the groups tree under the name groupId.
ALTER TABLE clients ADD COLUMN IF NOT EXISTS groupId INT AS (client_id) VIRTUAL
-- GO
-- The removed-computers join of the lists looks computers up by it.
CREATE INDEX IF NOT EXISTS clients_group_id ON clients (groupId, removed)
-- GO
-- Background tasks and search results, for databases made before the console's task lists.
CREATE TABLE IF NOT EXISTS background_tasks (
  id INT NOT NULL AUTO_INCREMENT,
  type INT NOT NULL,
  name VARCHAR(256) NOT NULL DEFAULT '',
  query MEDIUMTEXT NULL,
  state INT NOT NULL DEFAULT 0,
  progress INT NOT NULL DEFAULT 0,
  items_found BIGINT NOT NULL DEFAULT 0,
  creator_uuid BINARY(16) NULL,
  access_group_id INT NULL,
  created DATETIME(3) NOT NULL,
  modified DATETIME(3) NOT NULL,
  PRIMARY KEY (id),
  KEY background_tasks_access_group (access_group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS search_results (
  task_id INT NOT NULL,
  object_type INT NOT NULL,
  object_id BIGINT NOT NULL,
  PRIMARY KEY (task_id, object_type, object_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
DROP FUNCTION IF EXISTS fnUuidToPrettyString
-- GO
-- A 16-byte UUID as the lower-case 8-4-4-4-12 text the console shows; NULL stays NULL.
CREATE FUNCTION fnUuidToPrettyString(value BINARY(16)) RETURNS CHAR(36) CHARSET ascii DETERMINISTIC
RETURN IF(value IS NULL, NULL, LOWER(CONCAT_WS('-', HEX(SUBSTRING(value, 1, 4)), HEX(SUBSTRING(value, 5, 2)),
  HEX(SUBSTRING(value, 7, 2)), HEX(SUBSTRING(value, 9, 2)), HEX(SUBSTRING(value, 11, 6)))))
