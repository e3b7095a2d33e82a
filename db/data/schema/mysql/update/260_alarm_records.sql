SELECT 'alarm_records.sql:' AS section
-- GO
DROP PROCEDURE IF EXISTS update_alarms_resolution
-- GO
-- Applies the resolution changes loaded into the session's tmp_alarms_to_resolve and answers in p_changed
-- how many alarms changed. Only alarms whose resolved flag differs from the requested one change, and
-- their rows of the table are marked, so the caller can audit exactly those. p_resolve_only 1 leaves the
-- reopening rows out; 0 applies every row.
CREATE PROCEDURE update_alarms_resolution(IN p_resolve_only INT, OUT p_changed INT)
BEGIN
  UPDATE tmp_alarms_to_resolve SET changed = 0;
  UPDATE tmp_alarms_to_resolve t JOIN alarms a ON a.id = t.alarm_id
     SET t.changed = 1
   WHERE a.resolved <> t.resolved AND (p_resolve_only = 0 OR t.resolved = 1);
  UPDATE alarms a JOIN tmp_alarms_to_resolve t ON t.alarm_id = a.id AND t.changed = 1
     SET a.resolved = t.resolved, a.status = t.resolution_type;
  SET p_changed = ROW_COUNT();
END
-- GO
