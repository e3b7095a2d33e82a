SELECT 'update_closing:' AS section
-- GO
CALL clear_update_progress()
