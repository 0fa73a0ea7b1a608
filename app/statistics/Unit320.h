// TForm320: the summary of the document registry.
#pragma once

#include "SummaryForm.h"

class TForm320 : public TSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm320";
  TForm320();

protected:
  void Collect(TQvlTable& table) override;
};
