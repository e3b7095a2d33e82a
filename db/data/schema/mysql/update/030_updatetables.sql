SELECT 'updatetables.sql:' AS section
-- GO
-- Migration steps, oldest first. Each step: drop its procedures, create them, run them through
-- proc_execute_update_procedures under the step's label, drop them again. A step runs only on a
-- database whose dbVersion is below its label, and records the label when it completes.
--
-- V1.0 (no label stored): config, policy_config and daily_events.
-- V1.1-20261216: the debug and progress tables of the update routines; rule-to-target conversion
-- marked as done, since no database of V1.0 holds rules.
-- V1.2-20261219 (302_agent_detections_global.sql, after the alarms tables): agents' detections made global.
-- V1.2-20261220 (303_alarms_flood_indexes.sql): the indexes of the detections' flood counters.
DROP PROCEDURE IF EXISTS update_1_1_update_support_tables
-- GO
CREATE PROCEDURE update_1_1_update_support_tables()
BEGIN
  CREATE TABLE IF NOT EXISTS debug_table (
    id BIGINT NOT NULL AUTO_INCREMENT,
    time DATETIME(3) NOT NULL,
    db_name VARCHAR(64) NULL,
    connection_id BIGINT NULL,
    category VARCHAR(64) NULL,
    message TEXT NULL,
    PRIMARY KEY (id)
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
  CREATE TABLE IF NOT EXISTS update_progress (
    id BIGINT NOT NULL AUTO_INCREMENT,
    progress VARCHAR(1024) NOT NULL,
    PRIMARY KEY (id)
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
END
-- GO
DROP PROCEDURE IF EXISTS disable_rule_target_conversion
-- GO
CREATE PROCEDURE disable_rule_target_conversion()
BEGIN
  CALL set_in_config('rulesToTargetConverted', '1');
END
-- GO
CALL proc_execute_update_procedures('1.1', '2026-12-16', 'update_1_1_update_support_tables;disable_rule_target_conversion')
-- GO
DROP PROCEDURE update_1_1_update_support_tables
-- GO
DROP PROCEDURE disable_rule_target_conversion
