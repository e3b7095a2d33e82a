-- The display name of the console user who created a rule, kept on the first version of its family.
ALTER TABLE rules ADD COLUMN IF NOT EXISTS author VARCHAR(256) NOT NULL DEFAULT '';
