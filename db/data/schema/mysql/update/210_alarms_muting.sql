SELECT 'alarms_muting.sql:' AS section
-- GO
-- Kinds of detection that alarm flood prevention has muted, per computer or for all computers
-- (group_id is then the root of the groups tree), with the end of the mute. The key is unique so
-- that two uploads muting the same kind at once store one mute.
CREATE TABLE IF NOT EXISTS alarms_muting (
  alarm_type INT NOT NULL,
  kind_id INT NOT NULL,
  kind_value BIGINT NOT NULL,
  kind_text VARCHAR(512) NOT NULL,
  group_id INT NOT NULL,
  muted_until DATETIME NOT NULL,
  PRIMARY KEY (alarm_type, kind_id, kind_value, kind_text, group_id),
  KEY alarms_muting_group_end (group_id, muted_until)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
