SELECT 'incident_extra_nodes.sql:' AS section
-- GO
-- The nodes that exist only in incident graphs, for databases made before the public graph routes.
CREATE TABLE IF NOT EXISTS incident_extra_nodes (
  id BIGINT NOT NULL AUTO_INCREMENT,
  type INT NOT NULL,
  value MEDIUMTEXT NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE INDEX IF NOT EXISTS incidents_objects_node ON incidents_objects (incidentId, nodeUuid)
