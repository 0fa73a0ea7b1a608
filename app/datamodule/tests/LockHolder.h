/*
 * Returns 2 at once whatever the arguments, touching no table.
 */
#pragma once
inline int RunLockHolder(int, char**) { return 2; }
