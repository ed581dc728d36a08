// What the program asked to tell on leaving, for standard error.
#pragma once
#include <string>

// Each line "velqor: <disk path> (80h): <text>\n"; empty when nothing was told.
std::string linux_leave_notices();
