SELECT 'process_trees.sql:' AS section
-- GO
-- A silent detection is stored for the record but never shown in a process tree or counted there.
ALTER TABLE alarms ADD COLUMN IF NOT EXISTS is_silent TINYINT(1) NOT NULL DEFAULT 0;
