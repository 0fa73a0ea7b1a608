#include "ShotDatabase.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <string>

TDataModule2& ShotDataModule() {
  static QTemporaryDir dir;
  static std::unique_ptr<TDataModule2> dataModule;
  if (dataModule) return *dataModule;
  const std::string path = dir.path().toStdString() + "/data";
  ProgramDatabase::Create(path);
  dataModule = std::make_unique<TDataModule2>(path);
  SetDataModule2(dataModule.get());
  // Closed with the application, before the engine's own statics go.
  qAddPostRoutine([] {
    SetDataModule2(nullptr);
    dataModule.reset();
  });
  return *dataModule;
}
