SELECT 'alarms_flood_indexes.sql:' AS section
-- GO
-- V1.2-20261220: the flood counters of every upload that makes detections read only the rows they count,
-- not the whole alarms table. Building the indexes reads a large table once, in this step only.
DROP PROCEDURE IF EXISTS update_1_2_alarms_flood_indexes
-- GO
CREATE PROCEDURE update_1_2_alarms_flood_indexes()
BEGIN
  CREATE INDEX IF NOT EXISTS alarms_flood_kind ON alarms (alarm_type, family_id, client_id, alarm_time);
  CREATE INDEX IF NOT EXISTS alarms_flood_kind_everywhere ON alarms (alarm_type, family_id, alarm_time);
  CREATE INDEX IF NOT EXISTS alarms_flood_rule ON alarms (rule_id, client_id, alarm_time);
END
-- GO
CALL proc_execute_update_procedures('1.2', '2026-12-20', 'update_1_2_alarms_flood_indexes')
-- GO
DROP PROCEDURE update_1_2_alarms_flood_indexes
