-- Where the rows of the action history come from: 0 for the actions the audit export publishes, any
-- other value for rows that only move its position.
ALTER TABLE action_history ADD COLUMN IF NOT EXISTS origin INT NOT NULL DEFAULT 0;
-- GO
-- The positions of the audit export, one per destination: the id of the last action-history row sent.
INSERT IGNORE INTO config (name, value) VALUES ('lastAuditExportId', '0'), ('lastAuditExportIdRemoteSyslog', '0');
