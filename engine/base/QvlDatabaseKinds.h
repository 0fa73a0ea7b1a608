// How a database is set up: its storage (a directory of table files or one container
// file), whether the engine manages its catalog, and the cipher of its tables. These are
// the database component's own properties too, so they stand alone, for the engine's
// public surface.
#pragma once

#include <cstdint>

enum TQvlDatabaseType : uint8_t { dbtDbDirectory, dbtSingleFile };

enum TQvlManagementLevel : uint8_t { tmlUnmanaged, tmlManaged };

// Public setting (0 to 6).
enum TQvlEncryptionMethod : uint8_t {
  temDefault,
  temNone,
  temProtection,
  temClassic,
  temFastEncrypt,
  temBlowfish,
  temRijndael
};
