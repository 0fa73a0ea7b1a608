// The fixture of the program's form tests on data: AppFixture with its data module made
// the program's one (DataModule2()), as the forms reach it; the forms go before it.
#pragma once

#include "AppFixture.h"
#include "ProgramData.h"

class ProgramFormFixture : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    SetDataModule2(DataModule.get());
  }
  void TearDown() override {
    Forms::Clear();
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }
};
