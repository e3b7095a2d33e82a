SELECT 'script_verdicts.sql:' AS section
-- GO
-- The verdict console users gave a script, kept on the row of the process that ran it: 1 marked safe.
ALTER TABLE processes_scripts ADD COLUMN IF NOT EXISTS safe TINYINT(1) NOT NULL DEFAULT 0;
