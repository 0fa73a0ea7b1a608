// A condition as the language layer would make it, for tests and fuzz targets below that
// layer: it keeps its syntax and source, prepares to nothing, lets every record pass and
// offers no index. A fake with its own rule derives from it and overrides Evaluate and
// Clone.
#pragma once

#include "QvlIndexDefs.h"
#include "QvlServices.h"

#include <memory>
#include <string>

class TFakeCondition : public TQvlCondition {
public:
  TFakeCondition(TQvlExpressionSyntax syntax, std::string source)
      : TQvlCondition(std::move(source)), FFakeSyntax(syntax) {}
  TQvlExpressionSyntax GetSyntax() const override { return FFakeSyntax; }
  std::unique_ptr<TQvlCondition> Clone() const override {
    return std::make_unique<TFakeCondition>(FFakeSyntax, FSource);
  }
  void Prepare(const TQvlRltnIdxSet&, TQvlRltnIdx, uint32_t) override {}
  void Unprepare() override {}
  bool Evaluate(TQvlRltnIdxSet&) override { return true; }
  bool Evaluate(TQvlRltnIdx, uint8_t*) override { return true; }
  int8_t FindBestIndexAndBounds(TQvlRltnIdx, uint8_t*, uint8_t*) override { return -1; }

protected:
  TQvlExpressionSyntax FFakeSyntax;
};
