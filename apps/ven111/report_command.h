#pragma once

#include <QStringList>

// ven111 report: the VEN111 commission report without a window, written to
// PDF, CSV and/or XLSX. `arguments` starts with the program name, then the
// command's options. Returns the exit status: 0 written, 1 no rows, 2 bad
// arguments (or a company, agent or team the user may not choose),
// 3 database error, 4 a file that could not be written.
int reportCommand(const QStringList& arguments);
