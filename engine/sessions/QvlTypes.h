/* Enumerations of the engine's flat interface that the import and export files need.
 *
 * Plain C on purpose: the interface header for callers in other languages includes this
 * file as it stands. Each enumeration is one byte wide in the interface records and in
 * the routines' arguments, so the types are byte typedefs with named constants. */
#ifndef QVLTYPES_H
#define QVLTYPES_H

#include <stdint.h>

/* Character set of a delimited text or dBase file. UTF-8 and UTF-16 (little-endian, with
 * its byte order mark) are for delimited text files only. */
typedef uint8_t TQvlCharSet;
enum { tcsAnsi = 0, tcsOem = 1, tcsUtf8 = 2, tcsUtf16 = 3 };

/* Kind of file that a table is imported from or exported to. */
typedef uint8_t TQvlTableFormat;
enum {
  tffDBase = 0,  /* a dBase table with its memo file */
  tffSDF = 1,    /* delimited text */
  tffMyBase = 2, /* an XML data packet (export only) */
  tffQvl = 3     /* a table file of this engine */
};

/* What an import does with each row read. */
typedef uint8_t TQvlBatchMode;
enum {
  tbmAppend = 0,       /* appends a record */
  tbmUpdate = 1,       /* replaces the record of the same key in the table's index */
  tbmAppendUpdate = 2, /* replaces it, or appends when there is none */
  tbmCopy = 3,         /* empties the table first, then appends */
  tbmDelete = 4        /* deletes the record of the same key */
};

#endif
