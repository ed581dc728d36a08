/*
 * Asks the kernel for the window size on each call; a failed query or a zero size answers false.
 */
#include "platform/linux/terminal/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/text_page.h"

bool terminal_blind()
{
    winsize ws{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
           (ws.ws_row < screen_rows || ws.ws_col < screen_columns);
}
