-- The revisions agents fetch module safe flags and module tags by: each change takes the next revision of
-- its kind, and an agent asks for what changed after the revision it holds.
ALTER TABLE modules ADD COLUMN IF NOT EXISTS safeFlagVersion INT NOT NULL DEFAULT 0;
ALTER TABLE object_tags ADD COLUMN IF NOT EXISTS revision INT NOT NULL DEFAULT 0;
ALTER TABLE object_tags ADD INDEX IF NOT EXISTS ix_object_tags_revision (object_type, revision);
