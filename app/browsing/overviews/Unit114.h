// TForm114: the payable grid view (Szall_sz_t); a double click opens TForm110.
#pragma once

#include "GridViewForm.h"

class TForm114 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm114";
  TForm114();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
