// TForm194: the address book's grid view (Cimtar): thirteen columns that the right-click
// menu shows and hides, and "Normál" for the record view TForm192.
#pragma once

#include "GridViewForm.h"

class TForm194 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm194";
  TForm194();
  static const TGridViewParams& Parameters();

private:
  void Print() override {} // the grid view prints nothing
};
