-- What the web console's lists read beside the stored objects: the users' background tasks, the objects a
-- search task found, and the name under which the lists join a computer's row to its group node.

-- The lists join a computer's data by the id of its node in the groups tree under the name groupId.
ALTER TABLE clients ADD COLUMN IF NOT EXISTS groupId INT AS (client_id) VIRTUAL;
-- Lists of what computers report leave out removed computers by this join; without the index the join
-- reads every computer for each row and the newest rows can no longer be taken in id order.
CREATE INDEX IF NOT EXISTS clients_group_id ON clients (groupId, removed);

-- Background tasks of the console's users (1 rule matching, 2 search, 3 exclusion resolution), each in the
-- access group that decides who may see it. state: 0 waiting, 1 running, 2 paused, 3 finished, 4 failed.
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The objects a search task found, by the object type of the audit (0 executables, 1 detections, 2 scripts,
-- 3 computers, 4 processes) and 8 for stored events.
CREATE TABLE IF NOT EXISTS search_results (
  task_id INT NOT NULL,
  object_type INT NOT NULL,
  object_id BIGINT NOT NULL,
  PRIMARY KEY (task_id, object_type, object_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
