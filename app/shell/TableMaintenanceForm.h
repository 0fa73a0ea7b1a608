// The two table maintenance forms, TForm302 (rebuild the indexes) and TForm303 (repair the
// tables): one run goes through a fixed list of steps over the data module's open tables
// and writes a line-by-line report into the memo. A step's first failure is reported and
// counted, and the run goes on; the last line is the number of failed steps.
#pragma once

#include "UiForms.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TTableMaintenanceUi;
}
class TQvlTable;

// One step: the table (by its name), the indexes it rebuilds in order (none for a repair),
// the subject of its start and success lines and the subject of its error line. A step
// whose success line names its subject otherwise gives that subject too.
struct TMaintenanceStep {
  const char* Table;
  std::vector<const char*> Indexes;
  const char* Subject;
  const char* ErrorSubject;
  const char* SuccessSubject = nullptr;
};

// The operation of a step on one table: rebuild index (re-index) or repair the table
// (index empty). Throws on failure.
using TMaintenanceOperation = std::function<void(TQvlTable& table, const std::string& index)>;

class TTableMaintenanceForm : public TOrmForm {
  Q_OBJECT

public:
  ~TTableMaintenanceForm() override;

  const std::vector<TMaintenanceStep>& Steps() const { return FSteps; }
  // Test seam: the operation the steps run (the engine's own by default).
  void SetOperation(TMaintenanceOperation operation) { FOperation = std::move(operation); }

protected:
  // verb: "újraindexelése" or "helyreállítása".
  TTableMaintenanceForm(const QString& caption, const QString& startHint, const char* verb,
                        std::vector<TMaintenanceStep> steps, TMaintenanceOperation operation);
  void FormShow() override;

private:
  void Run();
  void AddLine(const QString& line);

  std::unique_ptr<Ui::TTableMaintenanceUi> FUi;
  QString FVerb;
  std::vector<TMaintenanceStep> FSteps;
  TMaintenanceOperation FOperation;
};

// "Adatállományok újraindexelése:": the 37 tables with indexes, each index rebuilt.
class TForm302 : public TTableMaintenanceForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm302";
  TForm302();
};

// "Adatállományok helyreállítása:": the 45 tables, each restructured on its own definition.
class TForm303 : public TTableMaintenanceForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm303";
  TForm303();
};
