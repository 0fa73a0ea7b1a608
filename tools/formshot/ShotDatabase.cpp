#include "ShotDatabase.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {
std::unique_ptr<TDataModule2>& Instance() {
  static std::unique_ptr<TDataModule2> dataModule;
  return dataModule;
}
} // namespace

TDataModule2& ShotDataModule() {
  std::unique_ptr<TDataModule2>& dataModule = Instance();
  if (dataModule) return *dataModule;
  static QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/data";
  ProgramDatabase::Create(path);
  dataModule = std::make_unique<TDataModule2>(path);
  dataModule->OpenAll();
  SetDataModule2(dataModule.get());
  // Closed with the application, before the engine's own statics go.
  qAddPostRoutine([] {
    SetDataModule2(nullptr);
    Instance().reset();
  });
  return *dataModule;
}
