#pragma once

// Process-wide tuning, done once by each program's main before any other work. Library code
// never calls it: these settings belong to the process, not to whoever happens to run first.
//
// - The local time zone file is named once in TZ. Without TZ in the environment the C library
//   looks at /etc/localtime again for every local time it works out, which makes each
//   date-time value read from the database cost tens of microseconds (a month of movements
//   has over 100,000 of them). The zone stays the same.
// - Freed memory stays in the process. Long reports build and drop hundreds of megabytes of
//   rows, and the PDF writer builds and frees each page's content; with the C library's
//   default thresholds every large block is mapped fresh from the system and handed back when
//   freed, so each phase pays for touching its memory page by page again.
void tuneProcess();
