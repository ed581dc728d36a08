// What the program asked to tell on leaving, for standard error.
#pragma once
#include <string>

// Each line a program_message "<disk path> (80h): <text>" and a line end;
// empty when nothing was told.
std::string linux_leave_notices();
