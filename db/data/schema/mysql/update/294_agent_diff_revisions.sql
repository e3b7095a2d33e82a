SELECT 'agent_diff_revisions.sql:' AS section
-- GO
-- The revisions agents fetch module safe flags and module tags by, for databases made before agents did.
ALTER TABLE modules ADD COLUMN IF NOT EXISTS safeFlagVersion INT NOT NULL DEFAULT 0
-- GO
ALTER TABLE object_tags ADD COLUMN IF NOT EXISTS revision INT NOT NULL DEFAULT 0
-- GO
ALTER TABLE object_tags ADD INDEX IF NOT EXISTS ix_object_tags_revision (object_type, revision)
