#pragma once
// The GUI's generated console font for drivers that lay out or edit text:
// cut once in memory from the generated glyph sheet, never released.
class Font;

Font* fuzzConsoleFont();
