#pragma once

// Long reports build and drop hundreds of megabytes of rows. With the C library's default
// thresholds every large block is mapped fresh from the system and handed back when freed,
// so each phase of a report pays for touching its memory page by page again (thousands of
// page faults per phase, a noticeable share of a year's report). After this call freed
// memory stays in the process for the next phase. Safe to call more than once.
void keepFreedMemoryForReuse();
