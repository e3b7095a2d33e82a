-- The cloud incident service's identifiers of local incidents: the incident's UUID and its graph node.
CREATE TABLE IF NOT EXISTS incident_kelvo_uuids (
  incident_id INT NOT NULL,
  incident_uuid BINARY(16) NULL,
  node_uuid BINARY(16) NULL,
  PRIMARY KEY (incident_id),
  UNIQUE KEY incident_kelvo_uuids_uuid (incident_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
SELECT 'incident_kelvo_uuids.sql:' AS section
