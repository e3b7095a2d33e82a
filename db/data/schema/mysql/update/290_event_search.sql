SELECT 'event_search.sql:' AS section
-- GO
-- The indexes the searches of stored events use and the search tasks' computer access, for databases made
-- before the searches read events.
CREATE INDEX IF NOT EXISTS ix_events_file ON events (fileId)
-- GO
CREATE INDEX IF NOT EXISTS ix_events_dir ON events (dirId)
-- GO
CREATE INDEX IF NOT EXISTS ix_events_amsi_fragment ON events_amsi (fragmentId)
-- GO
CREATE INDEX IF NOT EXISTS ix_events_dns_reply_reply ON events_dns_reply (replyId)
-- GO
CREATE OR REPLACE VIEW background_task_search_access AS
WITH RECURSIVE below (bgts_taskId, bgts_groupId) AS (
  SELECT task_id, group_id FROM search_task_access
  UNION
  SELECT b.bgts_taskId, g.id FROM below b JOIN clients_groups g
    ON g.parent_id = b.bgts_groupId OR (b.bgts_groupId = 1 AND g.parent_id = 0 AND g.is_group = 0)
)
SELECT bgts_taskId, bgts_groupId FROM below
