// TForm151: the grid view of the document registry (Iktatas); a double click opens TForm136.
#pragma once

#include "GridViewForm.h"

class TForm151 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm151";
  TForm151();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
