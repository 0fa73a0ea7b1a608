#include "ProgramRun.h"

#include "DataDirectory.h"
#include "DataModule2.h"
#include "OsMemory.h"
#include "ProgramData.h"
#include "ProgramInstances.h"
#include "UiApplication.h"
#include "Unit1.h"

#include <cstdio>
#include <exception>
#include <string>

int RunProgram(int argc, char** argv, const TProgramObserverFactory& observe) {
  // Building the windows allocates tens of megabytes: in large pages, far fewer faults.
  OsPreferLargeHeapPages();
  // Declared before the application: the forms, which the application destroys, use it.
  std::unique_ptr<TDataModule2> dataModule;
  TOrmApplication application(argc, argv);
  std::string dataDir;
  std::unique_ptr<TProgramObserver> observer;
  try {
    if (observe) observer = observe();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ormidal: %s\n", error.what());
    return 2;
  }
  try {
    dataDir = ChooseDataDirectory(QCoreApplication::arguments());
    PrepareDataDirectory(dataDir);
  } catch (const std::exception& error) {
    ReportStartFailure(error); // in a box too: started from a menu, nobody reads stderr
    return 1;
  }
  if (observer) observer->Prepare();
  CreateInstances(ProgramCreators(dataDir, dataModule));
  TForm1& mainForm = Forms::Get<TForm1>();
  mainForm.show();
  if (observer) observer->Start(mainForm);
  int result = QApplication::exec();
  if (observer) result = observer->Finish(result);
  Forms::Clear();
  SetDataModule2(nullptr);
  return result;
}
