// TForm344: the grid view of the low-value assets (TE_kisert); a double click opens TForm339.
#pragma once

#include "GridViewForm.h"

class TForm344 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm344";
  TForm344();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
