// The fixture of the program's form tests: AppFixture with its data module made the
// program's one (DataModule2()), so that forms bind to its tables and data sources; the
// forms are destroyed before the data module.
#pragma once

#include "AppFixture.h"
#include "ProgramData.h"

class AppFormFixture : public AppFixture {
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
