SELECT 'slow_requests.sql:' AS section
-- GO
-- The slow console requests, for databases made before the server kept them.
CREATE TABLE IF NOT EXISTS slow_requests (
  id BIGINT NOT NULL AUTO_INCREMENT,
  user_uuid BINARY(16) NULL,
  request TEXT NOT NULL,
  request_body LONGTEXT NOT NULL,
  reply LONGTEXT NOT NULL,
  status INT NOT NULL,
  duration_ms BIGINT NOT NULL,
  created DATETIME NOT NULL,
  PRIMARY KEY (id),
  KEY ix_slow_requests_created (created)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
