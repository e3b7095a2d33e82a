SELECT 'primary_keys.sql:' AS section
-- GO
-- Every table has a primary key: the nodes of a cluster apply each other's row changes by it, and refuse
-- or slow down on tables without one. Databases made before these tables had one get a generated key;
-- their rows stay as they are.
ALTER TABLE ipv4_addresses ADD COLUMN IF NOT EXISTS id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST
-- GO
ALTER TABLE ipv6_addresses ADD COLUMN IF NOT EXISTS id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST
-- GO
ALTER TABLE closed_announcements ADD COLUMN IF NOT EXISTS id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST
-- GO
ALTER TABLE update_progress ADD COLUMN IF NOT EXISTS id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST
