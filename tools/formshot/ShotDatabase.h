// The program's data module for the shots of register forms: a fresh program database in a
// temporary directory, opened, with three partners; messages are answered unseen.
#pragma once

#include "UiForms.h"

#include <string>
#include <vector>

class TDataModule2;
class TQuickReport;
class TQvlTable;
class Variant;

// Made on first use and closed with the application.
TDataModule2& ShotDataModule();

// A form of the catalogue registered on that database.
template <typename TForm> QWidget& CreateShotForm() {
  ShotDataModule();
  return Forms::Register<TForm>();
}

// Appends rows of values for columns to a table of the shot database and makes its first
// record current.
void Append(TQvlTable& table, const std::vector<std::string>& columns,
            const std::vector<std::vector<Variant>>& rows);

// The preview window of report, prepared now; it goes with the application.
QWidget& ShotPreview(TQuickReport& report);
