// ormidal: the desktop program. Chooses and prepares the data directory, creates every
// instance in the creation order and runs the main window until the program ends.
// With the test switch set (ORMIDAL_TEST_SCENARIO, see ScenarioRunner.h) it plays the
// named scenario against itself and ends with its verdict as the exit status.
#include "DataDirectory.h"
#include "DataModule2.h"
#include "OsMemory.h"
#include "ProgramData.h"
#include "ProgramInstances.h"
#include "ScenarioRunner.h"
#include "UiApplication.h"
#include "Unit1.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  // Building the windows allocates tens of megabytes: in large pages, far fewer faults.
  OsPreferLargeHeapPages();
  // Declared before the application: the forms, which the application destroys, use it.
  std::unique_ptr<TDataModule2> dataModule;
  TOrmApplication application(argc, argv);
  std::string dataDir;
  std::unique_ptr<TScenarioRunner> scenario;
  try {
    scenario = TScenarioRunner::FromEnvironment();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ormidal: %s\n", error.what());
    return 2;
  }
  try {
    dataDir = ChooseDataDirectory(QCoreApplication::arguments());
    PrepareDataDirectory(dataDir);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ormidal: %s\n", error.what());
    return 1;
  }
  if (scenario) scenario->Prepare();
  CreateInstances(ProgramCreators(dataDir, dataModule));
  TForm1& mainForm = Forms::Get<TForm1>();
  mainForm.show();
  if (scenario) scenario->Start(mainForm);
  int result = QApplication::exec();
  if (scenario) result = scenario->Finish(result);
  Forms::Clear();
  SetDataModule2(nullptr);
  return result;
}
