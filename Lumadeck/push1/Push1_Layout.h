// The Push 1 display as the library lays it out, defined once for the
// sysex reader, the text grammar's line pairs, the instance's Push 1
// matrix and the glyphs: four lines, each four blocks of 17 characters,
// one block a cell of the Push 1 matrix, blocks 239 pixels apart.
#pragma once

struct Push1_Layout {
    static constexpr int LINES = 4;
    static constexpr int BLOCKS = 4;        // of a line
    static constexpr int BLOCK_CHARS = 17;  // of a block
    // The Push 1 matrix: eight columns (four blocks, or eight half-width
    // cells of the cell triples), one row a line.
    static constexpr int CELLS_X = 8;
    static constexpr int CELL_W = 231;
    static constexpr int BLOCK_GAP = 8;  // pixels between blocks beyond the cell
    // The first and last bytes of every sysex list.
    static constexpr long SYSEX_START = 0xF0;
    static constexpr long SYSEX_END = 0xF7;
};
