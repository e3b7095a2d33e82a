SELECT 'users_directory.sql:' AS section
-- GO
-- The users' directory information, for databases made before the server kept it.
CREATE TABLE IF NOT EXISTS users_directory_info (
  sid VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  realName VARCHAR(100) NULL,
  jobPosition VARCHAR(200) NULL,
  orgPosition VARCHAR(200) NULL,
  description VARCHAR(200) NULL,
  lastUpdated DATETIME NULL,
  PRIMARY KEY (sid),
  KEY ix_users_directory_info_updated (lastUpdated)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
