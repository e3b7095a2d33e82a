SELECT 'machine_data.sql:' AS section
-- GO
-- The machine data tables, columns and procedure, for databases made before them.
-- Each distinct operating-system name or version text once, found again by the SHA-256 of the text.
CREATE TABLE IF NOT EXISTS os_descriptions (
  id INT NOT NULL AUTO_INCREMENT,
  description VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  description_hash BINARY(32) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY os_descriptions_hash (description_hash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- One row per network interface of a computer, mac being the address value (8 octets with is_eui64).
CREATE TABLE IF NOT EXISTS interfaces (
  id INT NOT NULL AUTO_INCREMENT,
  client_id INT NOT NULL,
  mac BIGINT UNSIGNED NOT NULL,
  is_eui64 TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY interfaces_client (client_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- Addresses as texts: dotted IPv4 with its dotted mask, IPv6 in the standard text form.
CREATE TABLE IF NOT EXISTS ipv4_addresses (
  id BIGINT NOT NULL AUTO_INCREMENT,
  interface_id INT NOT NULL,
  address VARCHAR(15) NOT NULL,
  mask VARCHAR(15) NOT NULL,
  PRIMARY KEY (id),
  KEY ipv4_addresses_interface (interface_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
CREATE TABLE IF NOT EXISTS ipv6_addresses (
  id BIGINT NOT NULL AUTO_INCREMENT,
  interface_id INT NOT NULL,
  address VARCHAR(45) NOT NULL,
  PRIMARY KEY (id),
  KEY ipv6_addresses_interface (interface_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
-- GO
-- The computer's operating system by text ids, and the component versions (0 or NULL when unknown).
ALTER TABLE clients ADD COLUMN IF NOT EXISTS os_is_server TINYINT(1) NOT NULL DEFAULT 0
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS os_name_id INT NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS os_version_id INT NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS endpoint_version_major INT UNSIGNED NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS endpoint_version_minor INT UNSIGNED NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS endpoint_version_build INT UNSIGNED NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS hips_version_user INT UNSIGNED NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS hips_version_kernel INT UNSIGNED NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS hips_first_seen DATETIME NULL
-- GO
ALTER TABLE clients ADD COLUMN IF NOT EXISTS scanner_version INT UNSIGNED NULL
-- GO
DROP PROCEDURE IF EXISTS insert_and_get_os_description_id
-- GO
-- Stores an operating-system text once and answers its id in p_id.
CREATE PROCEDURE insert_and_get_os_description_id(IN p_description VARCHAR(1024) CHARACTER SET utf8mb4,
  OUT p_id INT)
BEGIN
  DECLARE textHash BINARY(32) DEFAULT UNHEX(SHA2(IFNULL(p_description, ''), 256));
  INSERT IGNORE INTO os_descriptions (description, description_hash) VALUES (IFNULL(p_description, ''), textHash);
  SELECT id INTO p_id FROM os_descriptions WHERE description_hash = textHash;
END
-- GO
