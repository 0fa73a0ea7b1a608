// Any form of the program for formshot ("--form program:TForm264"): every instance made as
// at start-up, on a fresh program database in a temporary directory with its tables open,
// and the named form shown; messages are answered unseen.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "ProgramDatabase.h"
#include "ProgramInstances.h"
#include "UiDialogs.h"
#include "UiForms.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

std::optional<TShotForm> ProgramShotForm(const std::string& name) {
  const std::string prefix = "program:";
  if (name.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string id = name.substr(prefix.size());
  return TShotForm{[id]() -> QWidget& {
                     static QTemporaryDir dir;
                     static std::unique_ptr<TDataModule2> dataModule;
                     const std::string path = dir.path().toStdString() + "/data";
                     ProgramDatabase::Create(path);
                     CreateInstances(ProgramCreators(path, dataModule));
                     dataModule->OpenAll();
                     qAddPostRoutine([] {
                       Forms::Clear();
                       SetDataModule2(nullptr);
                       dataModule.reset();
                     });
                     SetMessageHook([](const TMessageRequest&) { return int(mrOk); });
                     return Forms::ById(id);
                   },
                   {}};
}
