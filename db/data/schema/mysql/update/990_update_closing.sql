SELECT 'update_closing:' AS section
-- GO
CALL clear_update_progress()
-- GO
-- The program hands the cloud flag to the session before the script (SET_IS_CLOUD_UPGRADE).
CALL printDebug(CONCAT('Update finished; cloud upgrade: ', IFNULL(@is_cloud_upgrade, 'unset')))
