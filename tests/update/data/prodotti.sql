-- The product table of the support database, as the version check reads it.
-- The program's own version is 2026.4.1.
CREATE TABLE prodotti (nomesw text, versione text, download text, downloadwin text);

-- One statement into a fresh table without an index: a scan returns the rows in this
-- order, so of the two "Doppia" rows the first listed is the first returned.
INSERT INTO prodotti (nomesw, versione, download, downloadwin) VALUES
  ('Stessa', '2026.4.1', 'https://example.com/stessa', 'https://example.com/stessa.exe'),
  ('Nuova', '2026.5.0', 'https://example.com/nuova', 'https://example.com/nuova.exe'),
  ('Vecchia', '2025.1.0', 'https://example.com/vecchia', 'https://example.com/vecchia.exe'),
  ('Scritta', '2026.04.01', 'https://example.com/scritta', 'https://example.com/scritta.exe'),
  ('Unicode', '2026.5.0-β', 'https://example.com/versión', 'https://example.com/versión.exe'),
  ('Vantrel', '2026.9.0', 'https://example.com/vantrel', 'https://example.com/vantrel.exe'),
  ('VantrelDebug', '2026.9.1', 'https://example.com/debug', 'https://example.com/debug.exe'),
  ('Doppia', '2026.7.0', 'https://example.com/prima', 'https://example.com/prima.exe'),
  ('Doppia', '2026.8.0', 'https://example.com/seconda', 'https://example.com/seconda.exe'),
  ('O''Brien', '2026.6.0', 'https://example.com/obrien', 'https://example.com/obrien.exe'),
  ('Vuota', '2026.5.0', '', ''),
  ('Nulla', '2026.5.0', NULL, NULL),
  ('Locale', '2026.5.0', 'file:///etc/passwd', 'file:///etc/passwd');
