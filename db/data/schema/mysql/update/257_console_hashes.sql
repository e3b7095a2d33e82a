SELECT 'console_hashes.sql:' AS section
-- GO
-- The comments that console users write on objects (a blocked executable's note, for one): the object by its id
-- and type, the author's UUID (NULL for none) and the text.
CREATE TABLE IF NOT EXISTS comments (
  id INT NOT NULL AUTO_INCREMENT,
  object_id BIGINT NOT NULL,
  object_type INT NOT NULL,
  author BINARY(16) NULL,
  text TEXT NOT NULL,
  created DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  modified DATETIME NULL,
  PRIMARY KEY (id),
  KEY comments_object (object_type, object_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- GO
-- The module row mirrors a block in force (flag 1) for the console's lists; blocks stored before the
-- mirror existed get it now.
UPDATE modules m INNER JOIN blocked_hashes b ON b.moduleId = m.moduleId SET m.flags = m.flags | 1
WHERE b.blocked = 1 AND (m.flags & 1) = 0;
