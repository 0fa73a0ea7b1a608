// The creators of the instances the program has so far, for CreateInstances.
#pragma once

#include "CreationOrder.h"

#include <memory>
#include <string>

class TDataModule2;

// The creators of every built instance; the data module is made on dataDir and kept in
// dataModule (which must outlive the forms).
TCreators ProgramCreators(const std::string& dataDir, std::unique_ptr<TDataModule2>& dataModule);
