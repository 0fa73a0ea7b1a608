// TDetailStaging: the detail rows (invoice items, claim settlements) a form collects while
// it shows, kept in a staging table shared by every user under a random whole-number key
// of this showing, and the key's registration in AZ_tmp so that no other form, in this
// process or another, draws it while it is in use.
//
// Every read of the staged rows goes through the staging table's filter "AZ = '<key>'":
// counts (Count), walks and DeleteAll see only this showing's rows. A key stays in use from
// Register until the next Restart or Release.
//
// Keys: uniform over 0 ... 215 752 191 from a generator seeded once from the operating
// system's random source; a key AZ_tmp holds after a refresh is drawn again. Drawing and
// registering are two steps, so after its post the key's rows in AZ_tmp are counted: a
// second one means another form registered the same key in between, and this form gives
// its row up and draws again. The key's row is found by value, wherever AZ_tmp stands.
//
// Rows a crashed program left behind stay: another process may still own them, and they
// are never seen under another key.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class TQvlTable;

class TDetailStaging {
public:
  using TTableRef = std::function<TQvlTable&()>;
  TDetailStaging(TTableRef staging, TTableRef keys);

  // The key of this showing; -1 before Register and after Release.
  int32_t Key() const { return FKey; }
  TQvlTable& Staging() const { return FStaging(); }

  // A key AZ_tmp does not hold after a refresh; not registered.
  int32_t DrawKey();
  // Draws a key, posts its AZ_tmp row, and sets the staging filter to it (the old filter
  // cleared first, then switched on).
  void Register();
  // After a store, a discard or a reset: the old key's staged rows and AZ_tmp row go, and a
  // new key is registered.
  void Restart();
  // When the form closes (hourglass shown): the key's AZ_tmp row and staged rows go, and
  // the staging filter is emptied and switched off.
  void Release();

  // The number of rows staged under the key.
  int Count();
  // "AZ = '<key>'".
  static std::string FilterText(int32_t key);

private:
  // Deletes the key's AZ_tmp row and its staged rows.
  void Clear();
  int KeyRows(TQvlTable& keys) const;

  TTableRef FStaging, FKeys;
  int32_t FKey = -1;
};
