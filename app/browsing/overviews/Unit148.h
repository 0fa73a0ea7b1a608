// TForm148: the incoming-invoice grid view: heads and items in two grids.
#pragma once

#include "GridViewForm.h"

class TForm148 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm148";
  TForm148();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
