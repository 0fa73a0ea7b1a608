// The memory of a process that builds many objects at its start (the desktop program).
#pragma once

// Lets the heap grow in large steps that the system may back with large pages: a program
// that allocates a few dozen megabytes while its windows are built then takes a page
// fault per 2 MB instead of one per 4 KB. Call first thing in main, before the heap has
// grown; without large pages (or where the system refuses) the heap works as before.
void OsPreferLargeHeapPages();
