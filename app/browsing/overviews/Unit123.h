// TForm123: the other-claim grid view (Egy_Kov_Kot); a double click opens TForm120.
#pragma once

#include "GridViewForm.h"

class TForm123 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm123";
  TForm123();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
