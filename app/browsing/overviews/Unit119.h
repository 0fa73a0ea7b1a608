// TForm119: the subcontractor-performance grid view (Alv_telj); a double click opens TForm115.
#pragma once

#include "GridViewForm.h"

class TForm119 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm119";
  TForm119();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
