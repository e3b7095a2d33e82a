SELECT 'alarm_lookups.sql:' AS section
-- GO
-- What the console changes on a detection beside its resolution: the priority an analyst gives it and
-- the mark that it concerns all computers rather than its own.
ALTER TABLE alarms ADD COLUMN IF NOT EXISTS priority INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS is_global TINYINT(1) NOT NULL DEFAULT 0;
