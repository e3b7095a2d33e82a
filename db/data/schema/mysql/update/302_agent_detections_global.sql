SELECT 'agent_detections_global.sql:' AS section
-- GO
-- V1.2-20261219: detections that agents uploaded before the server stored them global are made
-- global, as every later one is; the detections of background tasks (origin: the task's id) stay
-- private until the console marks them. The step runs once, so a large alarms table is read once.
DROP PROCEDURE IF EXISTS update_1_2_agent_detections_global
-- GO
CREATE PROCEDURE update_1_2_agent_detections_global()
BEGIN
  UPDATE alarms SET is_global = 1 WHERE origin = 0 AND is_global = 0;
END
-- GO
CALL proc_execute_update_procedures('1.2', '2026-12-19', 'update_1_2_agent_detections_global')
-- GO
DROP PROCEDURE update_1_2_agent_detections_global
