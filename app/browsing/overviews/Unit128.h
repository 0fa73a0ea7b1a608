// TForm128: the grid view of the strict-accounting forms (Szig_sz_ny); a double click opens
// TForm125.
#pragma once

#include "GridViewForm.h"

class TForm128 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm128";
  TForm128();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
