// Where the conversion job prepares the glyph database, once per process.
#pragma once

// Arranges for the glyph database to be freed at exit. The first caller
// does the work; later calls do nothing. The database itself is read by the
// first lookup that needs it (glyph recognition): a conversion that
// recognises no glyph never reads its megabytes.
void PrepareGlyphDatabaseOnce();
