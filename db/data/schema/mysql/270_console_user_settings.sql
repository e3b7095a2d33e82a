-- The web console users' own settings and presets, the shared external search pages, and the errors
-- agents report. Sections are named once and shared by settings and presets.
CREATE TABLE IF NOT EXISTS setting_sections (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_setting_sections_name (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- One text per user and section, stored as the console sent it. A nil user is kept as sixteen zero bytes.
CREATE TABLE IF NOT EXISTS user_settings (
  user_uuid BINARY(16) NOT NULL,
  section_id INT NOT NULL,
  value LONGTEXT NOT NULL,
  PRIMARY KEY (user_uuid, section_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Named documents per user and section.
CREATE TABLE IF NOT EXISTS user_presets (
  user_uuid BINARY(16) NOT NULL,
  section_id INT NOT NULL,
  name VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  data LONGTEXT NOT NULL,
  PRIMARY KEY (user_uuid, section_id, name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The external search engines the console offers every user; one page per type and label.
CREATE TABLE IF NOT EXISTS external_search_pages (
  id INT NOT NULL AUTO_INCREMENT,
  search_type TINYINT NOT NULL,
  sort_order TINYINT NOT NULL,
  label VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  link VARCHAR(2048) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_external_search_pages_label (search_type, label)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- Errors the agents reported, with the computer they came from.
CREATE TABLE IF NOT EXISTS client_errors (
  id BIGINT NOT NULL AUTO_INCREMENT,
  client_id INT NOT NULL,
  error_time DATETIME NOT NULL,
  message VARCHAR(1024) NOT NULL,
  PRIMARY KEY (id),
  KEY ix_client_errors_client (client_id, error_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
