// TForm173: the diary entries that the caller's filter selects (the open entries of a
// period, from the main menu or the start-up reminder), in a read-only grid under the
// caller's caption and their count. A double click shows the entry (TForm174).
#pragma once

#include "UiForms.h"

class QLabel;
class TDBGrid;

class TForm173 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm173";
  TForm173();

protected:
  void FormShow() override;

private:
  QLabel* FCount = nullptr;
  TDBGrid* FGrid = nullptr;
  bool FBound = false;
};
