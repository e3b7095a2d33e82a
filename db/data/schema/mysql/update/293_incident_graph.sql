SELECT 'incident_graph.sql:' AS section
-- GO
-- Rule incidents, incident objects and graph edges, for databases made before incidents kept them.
ALTER TABLE incidents
  ADD COLUMN IF NOT EXISTS description TEXT NULL,
  ADD COLUMN IF NOT EXISTS recommended_actions TEXT NULL,
  ADD COLUMN IF NOT EXISTS recommended_actions_guid BINARY(16) NULL,
  ADD COLUMN IF NOT EXISTS severity INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS author BINARY(16) NULL,
  ADD COLUMN IF NOT EXISTS group_id INT NULL,
  ADD COLUMN IF NOT EXISTS created_by_rule TINYINT(1) NOT NULL DEFAULT 0
-- GO
CREATE INDEX IF NOT EXISTS incidents_by_rule ON incidents (created_by_rule, group_id, created)
-- GO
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
