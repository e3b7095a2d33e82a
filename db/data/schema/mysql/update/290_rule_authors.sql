SELECT 'rule_authors.sql:' AS section
-- GO
-- The authors of console rules, for databases made before rules kept them.
ALTER TABLE rules ADD COLUMN IF NOT EXISTS author VARCHAR(256) NOT NULL DEFAULT ''
