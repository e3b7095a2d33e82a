-- The update script: run in full on every update, in file-name order. Items are separated by
-- lines that hold only "-- GO"; each item is sent as one batch.
SET NAMES utf8mb4
