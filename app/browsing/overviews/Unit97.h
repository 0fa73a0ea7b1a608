// TForm97: the partner grid view (Partner); a double click opens TForm95.
#pragma once

#include "GridViewForm.h"

class TForm97 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm97";
  TForm97();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
