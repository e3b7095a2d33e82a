-- Nodes that exist only in incident graphs (command lines, addresses, files, pipes, registry keys, user
-- names, free text): an incident links one as an object of its type whose object id is the row's id.
CREATE TABLE IF NOT EXISTS incident_extra_nodes (
  id BIGINT NOT NULL AUTO_INCREMENT,
  type INT NOT NULL,
  value MEDIUMTEXT NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The public graph routes find an incident's node by its node UUID.
CREATE INDEX IF NOT EXISTS incidents_objects_node ON incidents_objects (incidentId, nodeUuid);
