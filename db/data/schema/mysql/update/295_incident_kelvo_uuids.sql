-- GO
-- The cloud incident service's identifiers of local incidents, for databases made before they were kept.
CREATE TABLE IF NOT EXISTS incident_kelvo_uuids (
  incident_id INT NOT NULL,
  incident_uuid BINARY(16) NULL,
  node_uuid BINARY(16) NULL,
  PRIMARY KEY (incident_id),
  UNIQUE KEY incident_kelvo_uuids_uuid (incident_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
