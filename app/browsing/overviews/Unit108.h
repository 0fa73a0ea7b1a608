// TForm108: the receivable grid view (Vev_sz_k); a double click opens TForm105.
#pragma once

#include "GridViewForm.h"

class TForm108 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm108";
  TForm108();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
