-- Per computer and UTC day: every event received and the events stored.
CREATE TABLE IF NOT EXISTS daily_events (
  client_id INT NOT NULL,
  day DATE NOT NULL,
  all_events BIGINT NOT NULL DEFAULT 0,
  stored_events BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (client_id, day),
  KEY daily_events_day (day)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
