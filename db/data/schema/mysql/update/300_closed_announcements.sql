SELECT 'closed_announcements.sql:' AS section
-- GO
-- The closed cloud announcements, for databases made before the console could close them.
CREATE TABLE IF NOT EXISTS closed_announcements (
  id BIGINT NOT NULL AUTO_INCREMENT,
  user_uuid BINARY(16) NULL,
  public_id BINARY(16) NULL,
  closed DATETIME NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_closed_announcements (user_uuid, public_id),
  KEY ix_closed_announcements_public_id (public_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
