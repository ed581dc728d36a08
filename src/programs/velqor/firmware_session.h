// One erase of the highlighted disk by its own firmware (F8).
#pragma once

void run_firmware_session();
