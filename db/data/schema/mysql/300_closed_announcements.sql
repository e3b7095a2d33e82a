-- The cloud service announcements each console user has closed; a row goes once the service stops
-- offering the announcement.
CREATE TABLE IF NOT EXISTS closed_announcements (
  id BIGINT NOT NULL AUTO_INCREMENT,
  user_uuid BINARY(16) NULL,
  public_id BINARY(16) NULL,
  closed DATETIME NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_closed_announcements (user_uuid, public_id),
  KEY ix_closed_announcements_public_id (public_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
