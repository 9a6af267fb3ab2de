// Where the conversion job loads the glyph database, once per process.
#pragma once

// Loads the glyph database for the process and arranges for it to be freed
// at exit. The first caller does the work; later calls do nothing.
void LoadGlyphDatabaseOnce();
