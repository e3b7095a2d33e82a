-- Console requests that took longer than the slow-request threshold, kept with their request and reply for
-- later diagnosis. A request without a user has no user_uuid.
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
