-- What the searches of stored events look up from the other side: the events of a file name, a directory,
-- a script fragment or a DNS answer.
CREATE INDEX IF NOT EXISTS ix_events_file ON events (fileId);
CREATE INDEX IF NOT EXISTS ix_events_dir ON events (dirId);
CREATE INDEX IF NOT EXISTS ix_events_amsi_fragment ON events_amsi (fragmentId);
CREATE INDEX IF NOT EXISTS ix_events_dns_reply_reply ON events_dns_reply (replyId);

-- The computers (and groups) whose events each search task may read: the task's access groups and every
-- row below them. A computer whose parent is 0 belongs under the root. UNION (not UNION ALL) ends the walk
-- at a row met again, so parent links that form a cycle cannot make it run forever.
CREATE OR REPLACE VIEW background_task_search_access AS
WITH RECURSIVE below (bgts_taskId, bgts_groupId) AS (
  SELECT task_id, group_id FROM search_task_access
  UNION
  SELECT b.bgts_taskId, g.id FROM below b JOIN clients_groups g
    ON g.parent_id = b.bgts_groupId OR (b.bgts_groupId = 1 AND g.parent_id = 0 AND g.is_group = 0)
)
SELECT bgts_taskId, bgts_groupId FROM below;
