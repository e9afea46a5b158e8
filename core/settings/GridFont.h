#pragma once
// The font and row-height steps of the table grids (the main program's list tables, the
// screening window's grids and the viewer's result table).

namespace qv {

// Points of a font step: -2..2 give 9..13, any other value 11.
int GridFontPoints(int sizeStep);
// The default row height for a height step: points x 2.2 for step 2, x 2.5 for step 3, else
// x 1.8, rounded half to even.
int GridRowHeight(int points, int heightStep);

} // namespace qv
