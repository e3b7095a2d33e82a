SELECT 'console_incidents.sql:' AS section
-- GO
-- What the console's incidents keep beyond their status: texts, severity, author and assignee, the access
-- group they belong to and their type. Written with IF NOT EXISTS so that the writer of incidents raised by
-- rule actions may declare the same columns in its own file.
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS group_id INT NULL AFTER last_update
-- GO
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS description TEXT NULL
-- GO
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS recommended_actions TEXT NULL
-- GO
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS recommended_actions_guid BINARY(16) NULL
-- GO
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS severity INT NOT NULL DEFAULT 0
-- GO
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS author BINARY(16) NULL
-- GO
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS assignee BINARY(16) NULL
-- GO
ALTER TABLE incidents ADD COLUMN IF NOT EXISTS type_id INT NULL
-- GO
CREATE TABLE IF NOT EXISTS incident_types (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(256) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY incident_types_name (name(191))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The objects of an incident, the nodes of its graph.
CREATE TABLE IF NOT EXISTS incidents_objects (
  incidentId INT NOT NULL,
  objectId BIGINT NOT NULL,
  objectType INT NOT NULL,
  timestamp DATETIME(3) NULL,
  isOrigin TINYINT(1) NOT NULL DEFAULT 0,
  nodeUuid BINARY(16) NULL,
  PRIMARY KEY (incidentId, objectType, objectId),
  KEY incidents_objects_object (objectType, objectId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The edges of an incident's graph: two objects a detection of the incident relates, one row per detection.
CREATE TABLE IF NOT EXISTS incident_edges (
  incidentId INT NOT NULL,
  sourceType INT NOT NULL,
  sourceId BIGINT NOT NULL,
  targetType INT NOT NULL,
  targetId BIGINT NOT NULL,
  alarmId INT NOT NULL,
  edgeUuid BINARY(16) NULL,
  PRIMARY KEY (incidentId, sourceType, sourceId, targetType, targetId, alarmId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The console's layout of an incident's graph: one per incident, under the hash of the graph it was made for.
CREATE TABLE IF NOT EXISTS incident_graph_blobs (
  incident_id INT NOT NULL,
  graph_hash BINARY(20) NOT NULL,
  layout MEDIUMTEXT NOT NULL,
  PRIMARY KEY (incident_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The incident each console user works on now.
CREATE TABLE IF NOT EXISTS current_incidents (
  user_uuid BINARY(16) NOT NULL,
  incident_id INT NOT NULL,
  PRIMARY KEY (user_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
