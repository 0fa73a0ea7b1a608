// TForm133: the grid view of the products (Termek); a double click opens TForm129.
#pragma once

#include "GridViewForm.h"

class TForm133 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm133";
  TForm133();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
