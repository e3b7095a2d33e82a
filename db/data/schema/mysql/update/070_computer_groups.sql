SELECT 'computer_groups.sql:' AS section
-- GO
-- The computer-groups tree and the computers' data, for databases made before them.
CREATE TABLE IF NOT EXISTS clients_groups (
  id INT NOT NULL AUTO_INCREMENT,
  parent_id INT NULL,
  name VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NOT NULL,
  uuid BINARY(16) NULL,
  is_group TINYINT(1) NOT NULL DEFAULT 1,
  location_type INT NOT NULL DEFAULT 0,
  tenant_uuid BINARY(16) NULL,
  PRIMARY KEY (id),
  KEY clients_groups_parent (parent_id),
  KEY clients_groups_uuid (uuid),
  KEY clients_groups_name (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
INSERT IGNORE INTO clients_groups (id, parent_id, name, uuid, is_group, location_type, tenant_uuid)
VALUES (1, NULL, 'All', UNHEX('00000000000000007001000000000001'), 1, 0, NULL)
-- GO
CREATE TABLE IF NOT EXISTS clients (
  client_id INT NOT NULL,
  agent_version VARCHAR(64) NULL,
  agent_version_major INT UNSIGNED NULL,
  agent_version_minor INT UNSIGNED NULL,
  agent_version_build INT UNSIGNED NULL,
  agent_version_revision INT NULL,
  endpoint_version VARCHAR(64) NULL,
  last_connected DATETIME NULL,
  last_status_check DATETIME NULL,
  last_events DATETIME NULL,
  os_family INT NULL,
  os_architecture INT NULL,
  os_name VARCHAR(256) NULL,
  os_version VARCHAR(256) NULL,
  supports_network_isolation TINYINT(1) NOT NULL DEFAULT 0,
  isolated INT NOT NULL DEFAULT 0,
  removed TINYINT(1) NOT NULL DEFAULT 0,
  display_name VARCHAR(256) CHARACTER SET utf8mb4 NULL,
  description VARCHAR(1024) CHARACTER SET utf8mb4 NULL,
  events_received BIGINT NOT NULL DEFAULT 0,
  events_stored BIGINT NOT NULL DEFAULT 0,
  file_hash_type INT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (client_id),
  CONSTRAINT clients_node FOREIGN KEY (client_id) REFERENCES clients_groups (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
