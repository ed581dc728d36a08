// The boot-record view (F5).
#pragma once

void draw_boot_view();
