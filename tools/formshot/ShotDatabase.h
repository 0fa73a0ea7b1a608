// The program's data module for the shots of register forms: a fresh program database in a
// temporary directory, opened, with three partners; messages are answered unseen.
#pragma once

#include "UiForms.h"

class TDataModule2;

// Made on first use and closed with the application.
TDataModule2& ShotDataModule();

// A form of the catalogue registered on that database.
template <typename TForm> QWidget& CreateShotForm() {
  ShotDataModule();
  return Forms::Register<TForm>();
}
