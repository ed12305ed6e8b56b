#pragma once
#include <QString>

// The string table of the program's resources, looked up by number; a number without entry
// gives the empty text.
QString LoadStr(int id);
