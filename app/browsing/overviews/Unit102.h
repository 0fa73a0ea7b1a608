// TForm102: the outgoing-invoice grid view: heads and items in two grids; no double click.
#pragma once

#include "GridViewForm.h"

class TForm102 : public TGridViewForm {
public:
  static constexpr std::string_view FormId = "TForm102";
  TForm102();
  static const TGridViewParams& Parameters();

private:
  void Print() override;
};
