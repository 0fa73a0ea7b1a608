// ormidal: the desktop program. Chooses and prepares the data directory, creates every
// instance in the creation order and runs the main window until the program ends.
#include "DataDirectory.h"
#include "DataModule2.h"
#include "ProgramData.h"
#include "ProgramInstances.h"
#include "UiApplication.h"
#include "Unit1.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  // Declared before the application: the forms, which the application destroys, use it.
  std::unique_ptr<TDataModule2> dataModule;
  TOrmApplication application(argc, argv);
  std::string dataDir;
  try {
    dataDir = ChooseDataDirectory(QCoreApplication::arguments());
    PrepareDataDirectory(dataDir);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ormidal: %s\n", error.what());
    return 1;
  }
  CreateInstances(ProgramCreators(dataDir, dataModule));
  Forms::Get<TForm1>().show();
  const int result = QApplication::exec();
  Forms::Clear();
  SetDataModule2(nullptr);
  return result;
}
