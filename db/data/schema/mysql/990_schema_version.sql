-- The schema version these creation scripts build: the label of the newest migration step of the
-- update script, so that an update right after the creation migrates nothing.
INSERT INTO config (name, value) VALUES ('dbVersion', 'V1.2-20261220') ON DUPLICATE KEY UPDATE value = value;
