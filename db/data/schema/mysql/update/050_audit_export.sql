SELECT 'audit_export.sql:' AS section
-- GO
-- The origin of the action-history rows and the audit export positions, for databases made before them.
ALTER TABLE action_history ADD COLUMN IF NOT EXISTS origin INT NOT NULL DEFAULT 0;
-- GO
INSERT IGNORE INTO config (name, value) VALUES ('lastAuditExportId', '0'), ('lastAuditExportIdRemoteSyslog', '0');
